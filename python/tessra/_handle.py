"""One open library handle: its pointer, the lock that keeps its calls one
at a time, and its closing (also when it is garbage collected)."""

from __future__ import annotations

import ctypes
import errno
import os
import threading
import weakref
from typing import Optional, Union

from ._library import TAG_NAMES, Error, lib, on_module_thread

PathLike = Union[str, "os.PathLike[str]"]


def file_name(path: PathLike) -> str:
    name = os.fspath(path)
    if not isinstance(name, str):
        raise TypeError(f"path must be str or os.PathLike of str, not {type(name).__name__}")
    return name


def encode_path(name: str) -> bytes:
    """The name as the library takes it; a NUL inside would cut it short."""
    if "\0" in name:
        raise ValueError("embedded null character in path")
    return os.fsencode(name)


def check_readable(name: str) -> None:
    """Raises FileNotFoundError, IsADirectoryError or PermissionError as the
    system reports them, before the library's coarser "Could not open
    file"."""
    with open(name, "rb"):
        pass


def check_writable(name: str) -> None:
    """The same for a file to be written, without creating it."""
    if os.path.isdir(name):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), name)
    folder = os.path.dirname(os.path.abspath(name))
    if not os.path.isdir(folder):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), name)
    target = name if os.path.exists(name) else folder
    if not os.access(target, os.W_OK):
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), name)


def _close_pointer(pointer: int) -> int:
    return on_module_thread(lib.wm_close, pointer)


class Handle:
    """A reader or writer handle. Every library call on it is made with
    ``lock`` held; closing takes the lock too, so a close waits for a read
    in progress on another thread."""

    def __init__(self, pointer: int, name: str) -> None:
        self.pointer: Optional[int] = pointer
        self.name = name
        self.lock = threading.Lock()
        # A handle dropped without close() is closed when collected.
        self._finalizer = weakref.finalize(self, _close_pointer, pointer)

    @classmethod
    def open(cls, path: PathLike) -> "Handle":
        name = file_name(path)
        encoded = encode_path(name)
        check_readable(name)
        message = ctypes.c_char_p()
        pointer = on_module_thread(lib.wm_open, encoded, ctypes.byref(message))
        if not pointer:
            raise Error(_message(message), name)
        return cls(pointer, name)

    def require(self) -> int:
        if self.pointer is None:
            raise ValueError(f"{self.name}: I/O operation on a closed file")
        return self.pointer

    @property
    def closed(self) -> bool:
        return self.pointer is None

    def close(self) -> bool:
        """Closes the handle; True when the library reported success (a
        writer's file finished), also for a handle closed before."""
        with self.lock:
            pointer = self.pointer
            if pointer is None:
                return True
            self.pointer = None
            self._finalizer.detach()
            return _close_pointer(pointer) == 1

    def tags(self) -> dict:
        """The six text attributes; a missing one reads as ""."""
        buffer = ctypes.create_string_buffer(256)
        found = {}
        with self.lock:
            pointer = self.require()
            for tag in TAG_NAMES:
                getattr(lib, "wm_get_" + tag)(pointer, buffer)
                found[tag] = buffer.value.decode("utf-8", errors="replace")
        return found


def _message(slot: ctypes.c_char_p) -> str:
    if slot.value:
        return slot.value.decode("utf-8", errors="replace")
    return "the library gave no message (COM could not be initialised)"
