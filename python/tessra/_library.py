"""Loading libtessra.so and declaring its C functions (ctypes).

ctypes calls release the GIL for the length of each foreign call, so
readers on different threads decode in parallel. The library's module
state (COM accounting, the open-handle count, the codec tables) is plain
memory, and its runtime creates the media detector only on the thread that
initialised COM; so every call that touches that state (opening, creating,
closing, the codec lists, the encoder probe) runs on one thread of this
module's own, one at a time. Reads and writes of a handle run on the
caller's thread.
"""

from __future__ import annotations

import ctypes
import os
import queue
import threading
from typing import Any, Callable, List, Optional, TypeVar

ENVIRONMENT_VARIABLE = "TESSRA_LIBRARY"
LIBRARY_NAMES = ("libtessra.so.0", "libtessra.so")

T = TypeVar("T")


class Error(Exception):
    """A failure the library reports, with its own message ("File not
    supported", "Could not open file", ...) as ``message``."""

    def __init__(self, message: str, path: Optional[str] = None) -> None:
        self.message = message
        self.path = path
        super().__init__(f"{path}: {message}" if path is not None else message)


class LibraryNotFound(ImportError):
    """libtessra.so is in none of the places the package looks."""


class WaveFormat(ctypes.Structure):
    """The 18-byte audio format record, packed as the Windows headers pack
    it."""

    _pack_ = 1
    _fields_ = [
        ("wFormatTag", ctypes.c_uint16),
        ("nChannels", ctypes.c_uint16),
        ("nSamplesPerSec", ctypes.c_uint32),
        ("nAvgBytesPerSec", ctypes.c_uint32),
        ("nBlockAlign", ctypes.c_uint16),
        ("wBitsPerSample", ctypes.c_uint16),
        ("cbSize", ctypes.c_uint16),
    ]


assert ctypes.sizeof(WaveFormat) == 18

_p = ctypes.c_void_p
_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_str = ctypes.c_char_p

_SIGNATURES = {
    "wm_open": (_p, [_str, ctypes.POINTER(_str)]),
    "wm_create": (
        _p,
        [_str, ctypes.POINTER(_str), _u32, _i32, _i32, _i32, ctypes.c_double, _u32, _u32, _u32,
         _u32, _u32, _u32],
    ),
    "wm_close": (_i32, [_p]),
    "wm_video_info": (
        None,
        [_p, ctypes.POINTER(_i32), ctypes.POINTER(_i32), ctypes.POINTER(_i32),
         ctypes.POINTER(_u32), ctypes.POINTER(ctypes.c_double)],
    ),
    "wm_video_seek": (_i32, [_p, _u32]),
    "wm_video_read": (_i32, [_p, _p]),
    "wm_audio_info": (None, [_p, ctypes.POINTER(WaveFormat), ctypes.POINTER(_u32)]),
    "wm_audio_read": (_i32, [_p, _p, _i32]),
    "wm_audio_seek": (_i32, [_p, _u32]),
    "wm_video_write": (_i32, [_p, _p]),
    "wm_audio_write": (_i32, [_p, _p, _i32]),
    "wm_codecs_video_init": (_i32, []),
    "wm_codecs_video_get_name": (_str, [_i32]),
    "wm_codecs_video_get_codec_id": (_u32, [_i32]),
    "wm_codecs_video_get_bpp": (_u32, [_i32]),
    "wm_codecs_audio_init": (_i32, []),
    "wm_codecs_audio_get_name": (_str, [_i32]),
    "wm_codecs_audio_get_codec_id": (_u32, [_i32]),
    "wm_encoder_installed": (_i32, []),
}

TAG_NAMES = ("title", "author", "copyright", "description", "genre", "year")
for _tag in TAG_NAMES:
    _SIGNATURES["wm_get_" + _tag] = (_i32, [_p, ctypes.c_char_p])
    _SIGNATURES["wm_set_" + _tag] = (_i32, [_p, _str])


def _candidates() -> List[str]:
    """Where the library is looked for, in order: beside this package, the
    file the environment variable names, the system's library path."""
    here = os.path.dirname(os.path.abspath(__file__))
    places = [os.path.join(here, name) for name in LIBRARY_NAMES]
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        places.append(named)
    places.extend(LIBRARY_NAMES)  # bare names: the dynamic loader's search
    return places


def _load() -> ctypes.CDLL:
    here = os.path.dirname(os.path.abspath(__file__))
    tried = []
    for place in _candidates():
        if os.sep in place and not os.path.exists(place):
            tried.append(f"{place}: not there")
            continue
        try:
            library = ctypes.CDLL(place)
        except OSError as error:
            tried.append(f"{place}: {error}")
            continue
        for name, (result, arguments) in _SIGNATURES.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = arguments
        return library
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    raise LibraryNotFound(
        "tessra: libtessra.so was not found; it is looked for (1) beside the package in "
        f"{here}, (2) at the path in the environment variable {ENVIRONMENT_VARIABLE} "
        f"({'set to ' + repr(named) if named else 'not set'}), (3) on the system's library "
        "path (ld.so: LD_LIBRARY_PATH, /etc/ld.so.conf, /usr/lib). Tried: " + "; ".join(tried)
    )


class _ModuleThread:
    """The one thread on which the library's module-level calls run."""

    def __init__(self) -> None:
        self._calls: "queue.Queue[Any]" = queue.Queue()
        self._thread: Optional[threading.Thread] = None
        self._start_lock = threading.Lock()

    def _serve(self) -> None:
        while True:
            function, arguments, done = self._calls.get()
            try:
                done.append((True, function(*arguments)))
            except BaseException as error:  # handed back to the caller
                done.append((False, error))
            done_event = done[0]
            done_event.set()

    def call(self, function: Callable[..., T], *arguments: Any) -> T:
        if threading.current_thread() is self._thread:
            return function(*arguments)
        with self._start_lock:
            if self._thread is None or not self._thread.is_alive():
                self._thread = threading.Thread(
                    target=self._serve, name="tessra-module", daemon=True)
                self._thread.start()
        event = threading.Event()
        done: List[Any] = [event]
        self._calls.put((function, arguments, done))
        event.wait()
        ok, value = done[1]
        if not ok:
            raise value
        return value


lib = _load()
module_thread = _ModuleThread()


def on_module_thread(function: Callable[..., T], *arguments: Any) -> T:
    """Runs function(*arguments) on the module thread and returns its
    result."""
    return module_thread.call(function, *arguments)
