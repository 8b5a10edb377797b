"""Sample-exact audio reading: sample frames by index, as numpy arrays."""

from __future__ import annotations

import ctypes
import operator
from typing import Optional, Union

import numpy as np

from ._handle import Handle, PathLike
from ._library import Error, WaveFormat, lib

DTypeLike = Union[type, np.dtype, str]

# Frames per library call: well inside its 32-bit byte counts.
_CHUNK = 1 << 20


class AudioReader:
    """The audio stream of a Windows Media file, addressed by sample frame
    (one sample for each channel).

    ``reader[a:b]`` is sample frames a to b exactly (FFmpeg's own decode, on
    the clock that starts at the first video frame), as an ``(n, channels)``
    array: int16 by default, ``dtype=numpy.float32`` for values in [-1, 1).
    A reader serves one thread at a time; use one reader per thread to
    decode in parallel.
    """

    def __init__(self, path: PathLike, dtype: DTypeLike = np.int16) -> None:
        handle = Handle.open(path)
        try:
            self._attach(handle, dtype, owner=True)
        except BaseException:
            handle.close()
            raise

    @classmethod
    def _of_handle(cls, handle: Handle, dtype: DTypeLike) -> "AudioReader":
        reader = cls.__new__(cls)
        reader._attach(handle, dtype, owner=False)
        return reader

    def _attach(self, handle: Handle, dtype: DTypeLike, owner: bool) -> None:
        self.dtype = np.dtype(dtype)
        if self.dtype not in (np.dtype(np.int16), np.dtype(np.float32)):
            raise ValueError(f"dtype must be numpy.int16 or numpy.float32, not {self.dtype}")
        self._handle = handle
        self._owner = owner
        wave, count = WaveFormat(), ctypes.c_uint32()
        lib.wm_audio_info(handle.require(), ctypes.byref(wave), ctypes.byref(count))
        if count.value == 0 or wave.nChannels == 0 or wave.nSamplesPerSec == 0:
            raise Error("no audio stream the library can read", handle.name)
        if wave.wBitsPerSample not in (8, 16) or \
                wave.nBlockAlign != wave.nChannels * wave.wBitsPerSample // 8:
            raise Error(f"audio of {wave.wBitsPerSample} bits in {wave.nChannels} channels "
                        f"and {wave.nBlockAlign}-byte frames is not PCM this reader knows",
                        handle.name)
        self._count = count.value
        self.sample_rate: int = wave.nSamplesPerSec
        self.channels: int = wave.nChannels
        self.bits_per_sample: int = wave.wBitsPerSample
        self.format_tag: int = wave.wFormatTag
        self._raw = np.dtype(np.int16 if wave.wBitsPerSample == 16 else np.uint8)

    def __len__(self) -> int:
        """Sample frames in the stream."""
        return self._count

    @property
    def duration(self) -> float:
        """Seconds: sample frames / rate."""
        return self._count / self.sample_rate

    @property
    def closed(self) -> bool:
        return self._handle.closed

    def read(self, start: int = 0, count: Optional[int] = None) -> np.ndarray:
        """``count`` sample frames from ``start`` (to the end when count is
        None) as an ``(n, channels)`` array of the reader's dtype."""
        start = operator.index(start)
        if not 0 <= start <= self._count:
            raise IndexError(f"sample frame {start} out of range (0 to {self._count})")
        count = self._count - start if count is None else operator.index(count)
        if count < 0 or start + count > self._count:
            raise IndexError(f"{count} sample frames from {start} go past the end "
                             f"({self._count})")
        raw = np.zeros((count, self.channels), self._raw)
        with self._handle.lock:
            pointer = self._handle.require()
            for at in range(0, count, _CHUNK):
                self._read_span(pointer, start + at, raw[at:at + _CHUNK])
        return self._convert(raw)

    def _read_span(self, pointer: int, start: int, target: np.ndarray) -> None:
        """Sample frames from start into target. The library answers -1 when
        the stream ends before the request is met, with the frames before
        the end already delivered but not counted; so such a request is
        asked again in halves until what remains is known. Frames the
        decoder does not reach stay silent (zero)."""
        wanted, done, step = len(target), 0, len(target)
        block = target.strides[0]
        while done < wanted and step > 0:
            piece = min(step, wanted - done)
            if lib.wm_audio_seek(pointer, start + done) != 1:
                raise Error(f"could not move to sample frame {start + done}",
                            self._handle.name)
            got = lib.wm_audio_read(pointer, target.ctypes.data + done * block, piece)
            if got == piece:
                done += piece
            else:
                target[done:done + piece] = 0 if self._raw == np.int16 else 128
                step = piece // 2

    def _convert(self, raw: np.ndarray) -> np.ndarray:
        if self._raw == np.uint8:  # 8-bit PCM is unsigned around 128
            raw = ((raw.astype(np.int16) - 128) << 8).astype(np.int16)
        if self.dtype == np.float32:
            return raw.astype(np.float32) * np.float32(1 / 32768)
        return raw

    def __getitem__(self, key: Union[int, slice]) -> np.ndarray:
        if isinstance(key, slice):
            start, stop, step = key.indices(self._count)
            if step == 1:
                return self.read(start, max(0, stop - start))
            low, high = (start, stop) if step > 0 else (stop + 1, start + 1)
            span = self.read(low, max(0, high - low))
            return span[::step] if step > 0 else span[::-1][::-step]
        index = operator.index(key)
        if index < 0:
            index += self._count
        if not 0 <= index < self._count:
            raise IndexError(f"sample frame index out of range (0 to {self._count - 1})")
        return self.read(index, 1)[0]

    def close(self) -> None:
        """Closes the file (a reader of ``tessra.open`` leaves that to the
        file)."""
        if self._owner:
            self._handle.close()

    def __enter__(self) -> "AudioReader":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"{self._count} sample frames"
        return (f"<tessra.AudioReader {self._handle.name!r} {self.sample_rate} Hz "
                f"{self.channels} ch, {state}>")
