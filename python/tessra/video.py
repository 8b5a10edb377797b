"""Frame-exact video reading: frame n by index, as numpy arrays."""

from __future__ import annotations

import ctypes
import math
import operator
import queue
import threading
from fractions import Fraction
from typing import Iterator, Optional, Sequence, Tuple, Union

import numpy as np

from ._handle import Handle, PathLike
from ._library import Error, lib

Rate = Union[Fraction, float]
FORMATS = ("rgb", "bgr")
# Frames the RGB iteration decodes ahead at most.
_READ_AHEAD = 3


def rate_of(value: float) -> Rate:
    """A whole rate or one of n/1001 as an exact Fraction, any other rate as
    the float the library gives."""
    if value > 0:
        for denominator in (1, 1001):
            numerator = round(value * denominator)
            if numerator > 0 and abs(numerator / denominator - value) <= 1e-9 * value:
                return Fraction(numerator, denominator)
    return value


def swap_red_blue(source: np.ndarray, target: np.ndarray) -> None:
    """target = source with the first and last channel exchanged (BGR <->
    RGB); three strided copies, much faster than a reversed view's copy."""
    target[..., 0] = source[..., 2]
    target[..., 1] = source[..., 1]
    target[..., 2] = source[..., 0]


def _frame_array(out: np.ndarray, shape: Tuple[int, ...], what: str) -> np.ndarray:
    if not isinstance(out, np.ndarray):
        raise ValueError(f"{what} must be a numpy array, not {type(out).__name__}")
    if out.dtype != np.uint8 or out.shape != shape:
        raise ValueError(f"{what} must be a uint8 array of shape {shape}, "
                         f"not {out.dtype} {out.shape}")
    if not out.flags.c_contiguous or not out.flags.writeable:
        raise ValueError(f"{what} must be C-contiguous and writeable")
    return out


class VideoReader:
    """The video stream of a Windows Media file, addressed by frame index.

    ``reader[i]`` is the file's frame i exactly (FFmpeg's own decode of it),
    however it is reached: in order, by a jump, or in a batch. Frames are
    new ``(height, width, 3)`` uint8 arrays the caller owns, RGB by default
    or, with ``format="bgr"``, the library's own bytes without conversion.
    Use it as a context manager or call :meth:`close`.

    A reader serves one thread at a time (its calls take a lock); use one
    reader per thread to decode in parallel.
    """

    def __init__(self, path: PathLike, format: str = "rgb") -> None:
        handle = Handle.open(path)
        try:
            self._attach(handle, format, owner=True)
        except BaseException:
            handle.close()
            raise

    @classmethod
    def _of_handle(cls, handle: Handle, format: str) -> "VideoReader":
        reader = cls.__new__(cls)
        reader._attach(handle, format, owner=False)
        return reader

    def _attach(self, handle: Handle, format: str, owner: bool) -> None:
        if format not in FORMATS:
            raise ValueError(f"format must be one of {FORMATS}, not {format!r}")
        self._handle = handle
        self._owner = owner
        self.format = format
        width, height, bits = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        count, rate = ctypes.c_uint32(), ctypes.c_double()
        lib.wm_video_info(handle.require(), ctypes.byref(width), ctypes.byref(height),
                          ctypes.byref(bits), ctypes.byref(count), ctypes.byref(rate))
        if count.value == 0 or width.value <= 0 or height.value == 0:
            raise Error("no video stream the library can read", handle.name)
        if format == "rgb" and bits.value != 24:
            raise Error(f"frames of {bits.value} bits per pixel cannot be given as RGB "
                        "(format='bgr' gives the library's own bytes)", handle.name)
        self._count = count.value
        self._rate = rate.value
        self.width = width.value
        self.height = abs(height.value)
        self.bits_per_pixel = bits.value
        self._pixel_bytes = (bits.value + 7) // 8
        self._frame_shape = (self.height, self.width, self._pixel_bytes)
        self._scratch: Optional[np.ndarray] = None  # the library's frame before RGB

    # ---- what the stream is -------------------------------------------

    def __len__(self) -> int:
        return self._count

    @property
    def shape(self) -> Tuple[int, int, int, int]:
        """(frames, height, width, 3)."""
        return (self._count,) + self._frame_shape  # type: ignore[return-value]

    @property
    def fps(self) -> Rate:
        """Frames per second: a Fraction when the rate is whole or n/1001
        (30000/1001), else a float."""
        return rate_of(self._rate)

    @property
    def duration(self) -> float:
        """Seconds: frame count / rate."""
        return float(self._count / self.fps) if self._rate > 0 else 0.0

    def frame_time(self, index: int) -> float:
        """Seconds from which frame ``index`` is shown: index / rate."""
        index = self._index(index)
        return float(index / self.fps)

    def index_at(self, seconds: float) -> int:
        """The index of the frame shown at ``seconds`` (frame n is shown
        from n / rate on); IndexError outside 0 to the duration."""
        if not math.isfinite(seconds) or seconds < 0:
            raise IndexError(f"time {seconds} s is outside the stream")
        fps = self.fps
        position = Fraction(seconds) * fps if isinstance(fps, Fraction) else seconds * fps
        # A time printed from frame_time(n) may lie a rounding error below
        # n / rate; it still names frame n.
        index = math.floor(position + 1e-9 * max(1.0, float(position)))
        if index >= self._count:
            raise IndexError(f"time {seconds} s is past the last frame ({self.duration} s)")
        return index

    @property
    def closed(self) -> bool:
        return self._handle.closed

    # ---- frames ---------------------------------------------------------

    def _index(self, index: int) -> int:
        try:
            index = operator.index(index)
        except TypeError:
            raise TypeError(f"frame indices must be integers, not {type(index).__name__}") \
                from None
        if index < 0:
            index += self._count
        if not 0 <= index < self._count:
            raise IndexError(f"frame index out of range (0 to {self._count - 1})")
        return index

    def _decode(self, pointer: int, index: int, target: np.ndarray) -> None:
        """Frame index into target, in the reader's format; the handle's
        lock is held."""
        if self.format == "bgr":
            into = target
        else:
            if self._scratch is None:
                self._scratch = np.empty(self._frame_shape, np.uint8)
            into = self._scratch
        self._decode_raw(pointer, index, into)
        if into is not target:
            swap_red_blue(into, target)

    def _decode_raw(self, pointer: int, index: int, into: np.ndarray) -> None:
        """The library's frame index into a C-contiguous array."""
        if lib.wm_video_seek(pointer, index) != 1:
            raise Error(f"could not move to frame {index}", self._handle.name)
        if lib.wm_video_read(pointer, into.ctypes.data) != 1:
            raise Error(f"could not read frame {index}", self._handle.name)

    def read(self, index: int, out: Optional[np.ndarray] = None) -> np.ndarray:
        """Frame ``index`` (negative counts from the end), in ``out`` when
        given (a C-contiguous uint8 array of the frame's shape)."""
        index = self._index(index)
        if out is None:
            out = np.empty(self._frame_shape, np.uint8)
        else:
            _frame_array(out, self._frame_shape, "out")
        with self._handle.lock:
            self._decode(self._handle.require(), index, out)
        return out

    def get_batch(self, indices: Sequence[int], out: Optional[np.ndarray] = None) -> np.ndarray:
        """Frames at ``indices`` as one ``(N, height, width, 3)`` array, in
        the order given. They are decoded in rising order, each distinct
        index once."""
        wanted = np.asarray(indices)
        if wanted.ndim != 1 or (wanted.size and wanted.dtype.kind not in "iu"):
            raise ValueError("indices must be a one-dimensional sequence of integers")
        wanted = wanted.astype(np.int64)
        wanted = np.where(wanted < 0, wanted + self._count, wanted)
        if wanted.size and (wanted.min() < 0 or wanted.max() >= self._count):
            raise IndexError(f"frame index out of range (0 to {self._count - 1})")
        shape = (len(wanted),) + self._frame_shape
        if out is None:
            out = np.empty(shape, np.uint8)
        else:
            _frame_array(out, shape, "out")
        order = np.argsort(wanted, kind="stable")
        with self._handle.lock:
            pointer = self._handle.require()
            previous, first = -1, 0
            for slot in order:
                index = int(wanted[slot])
                if index == previous:
                    out[slot] = out[first]
                    continue
                self._decode(pointer, index, out[slot])
                previous, first = index, slot
        return out

    def __getitem__(self, key: Union[int, slice, Sequence[int]]) -> np.ndarray:
        if isinstance(key, slice):
            return self.get_batch(range(*key.indices(self._count)))
        if isinstance(key, (list, tuple, np.ndarray)):
            return self.get_batch(key)
        return self.read(key)

    def __iter__(self) -> Iterator[np.ndarray]:
        """Every frame in order. In RGB, a helper thread decodes up to a few
        frames ahead while this one turns them to RGB (both release the
        GIL), so the turn costs no time where a second core is free."""
        if self.format == "bgr" or self._count < 2:
            for index in range(self._count):
                yield self.read(index)
            return
        free: "queue.SimpleQueue[Optional[np.ndarray]]" = queue.SimpleQueue()
        filled: "queue.SimpleQueue[Tuple[Optional[np.ndarray], Optional[BaseException]]]" = \
            queue.SimpleQueue()
        for _ in range(_READ_AHEAD):
            free.put(np.empty(self._frame_shape, np.uint8))

        def decode_ahead() -> None:
            try:
                for index in range(self._count):
                    raw = free.get()
                    if raw is None:  # the consumer stopped
                        return
                    with self._handle.lock:
                        self._decode_raw(self._handle.require(), index, raw)
                    filled.put((raw, None))
            except BaseException as error:  # handed to the consumer
                filled.put((None, error))

        helper = threading.Thread(target=decode_ahead, name="tessra-read-ahead", daemon=True)
        helper.start()
        try:
            for _ in range(self._count):
                raw, error = filled.get()
                if error is not None:
                    raise error
                frame = np.empty(self._frame_shape, np.uint8)
                swap_red_blue(raw, frame)
                free.put(raw)
                yield frame
        finally:
            free.put(None)
            helper.join()

    # ---- lifetime -------------------------------------------------------

    def close(self) -> None:
        """Closes the file (a reader of ``tessra.open`` leaves that to the
        file)."""
        if self._owner:
            self._handle.close()

    def __enter__(self) -> "VideoReader":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"{self._count} frames"
        return (f"<tessra.VideoReader {self._handle.name!r} {self.width}x{self.height} "
                f"{self.fps} fps, {state}>")
