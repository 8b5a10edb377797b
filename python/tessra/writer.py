"""Writing Windows Media files from numpy arrays."""

from __future__ import annotations

import ctypes
import os
import struct
from dataclasses import dataclass
from fractions import Fraction
from typing import Dict, List, Optional, Union

import numpy as np

from . import _asf
from ._handle import Handle, PathLike, check_writable, encode_path, file_name
from ._library import TAG_NAMES, Error, lib, on_module_thread
from .video import FORMATS, Rate, rate_of, swap_red_blue

Codec = Union[str, int]

# Frames of sound handed to the library in one sample at most.
_AUDIO_CHUNK = 1 << 16


def video_codec_id(codec: Codec) -> int:
    """A FOURCC ("WMV2", any case) or its number as the library takes it."""
    if isinstance(codec, str):
        if len(codec) != 4 or not codec.isascii():
            raise ValueError(f"a video codec is a four-letter FOURCC, not {codec!r}")
        return struct.unpack("<I", codec.upper().encode("ascii"))[0]
    return int(codec)


@dataclass(frozen=True)
class Written:
    """What a finished file holds, read back from it: the library's view
    (geometry, rate, counts, the decoded audio format) and the coded
    streams' codecs and bit rates from the file's header (None where the
    header gives none: the library's files carry no video bit rate)."""

    width: int
    height: int
    fps: Optional[Rate]
    frames: int
    sample_rate: int
    channels: int
    sample_frames: int
    video_codec: Optional[str]
    video_bitrate: Optional[int]
    audio_codec: Optional[int]
    audio_bitrate: Optional[int]
    tags: Dict[str, str]


class Writer:
    """A new Windows Media file with at most one video stream (``width``
    0: none) and at most one audio stream (``sample_rate`` 0: none).

    ``write_video`` takes ``(height, width, 3)`` uint8 frames, RGB unless
    ``format="bgr"``; ``write_audio`` takes ``(n, channels)`` int16 sound
    (float arrays in [-1, 1] are scaled). Codecs are a video FOURCC and an
    audio format tag; bit rates of 0 take the library's defaults (1 Mbit/s
    video, 128 kbit/s audio). Each sample is stamped from what was written
    before it. Close the writer (or use it as a context manager) to finish
    the file; ``written`` then tells what the file holds.
    """

    def __init__(self, path: PathLike, width: int = 0, height: int = 0,
                 fps: Union[Fraction, float, int] = 25, sample_rate: int = 0, channels: int = 2,
                 *, video_codec: Codec = "WMV2", video_bitrate: int = 0,
                 audio_codec: int = 0x0161, audio_bitrate: int = 0, format: str = "rgb",
                 title: Optional[str] = None, author: Optional[str] = None,
                 copyright: Optional[str] = None, description: Optional[str] = None,
                 genre: Optional[str] = None, year: Optional[str] = None) -> None:
        if format not in FORMATS:
            raise ValueError(f"format must be one of {FORMATS}, not {format!r}")
        if width < 0 or height < 0 or (width > 0) != (height > 0):
            raise ValueError(f"frame size {width}x{height}: both positive, or both 0 for no "
                             "video")
        if width and not fps > 0:
            raise ValueError(f"fps must be positive, not {fps}")
        if sample_rate < 0 or (sample_rate and channels not in (1, 2)):
            raise ValueError("sample_rate must be 0 (no audio) or positive, with 1 or 2 "
                             f"channels (not {sample_rate} Hz, {channels} channels)")
        if not width and not sample_rate:
            raise ValueError("a file needs video (width, height) or audio (sample_rate)")
        for value, name in ((video_bitrate, "video_bitrate"), (audio_bitrate, "audio_bitrate")):
            if not 0 <= value < 2**32:
                raise ValueError(f"{name} must be 0 (the default) or up to 2**32 - 1")
        name = file_name(path)
        encoded = encode_path(name)
        check_writable(name)
        self.format = format
        self.width, self.height = width, height
        self.fps = rate_of(float(fps)) if width else None
        self.sample_rate = sample_rate
        self.channels = channels if sample_rate else 0
        # The video bit rate asked for (the library's default for 0): files
        # the library writes do not record it in their header.
        self.video_bitrate = (video_bitrate or 1_000_000) if width else 0
        self.frames_written = 0
        self.sample_frames_written = 0
        self._written: Optional[Written] = None
        message = ctypes.c_char_p()
        pointer = on_module_thread(
            lib.wm_create, encoded, ctypes.byref(message), video_codec_id(video_codec),
            width, height, 24 if width else 0, float(fps) if width else 0.0, video_bitrate,
            int(audio_codec), sample_rate, self.channels, 16 if sample_rate else 0,
            audio_bitrate)
        if not pointer:
            text = message.value.decode("utf-8", "replace") if message.value else \
                "the library gave no message (COM could not be initialised)"
            raise Error(text, name)
        self._handle = Handle(pointer, name)
        self._scratch = np.empty((height, width, 3), np.uint8) if width else None
        tags = {"title": title, "author": author, "copyright": copyright,
                "description": description, "genre": genre, "year": year}
        for tag in TAG_NAMES:
            if tags[tag] is not None:
                self._set_tag(tag, tags[tag])

    def _set_tag(self, tag: str, text: str) -> None:
        encoded = text.encode("utf-8")
        if b"\0" in encoded:
            self._abandon()
            raise ValueError(f"{tag} holds a null character")
        with self._handle.lock:
            stored = getattr(lib, "wm_set_" + tag)(self._handle.require(), encoded)
        if stored == 0:
            self._abandon()
            raise ValueError(f"{tag} is too long: at most 255 UTF-16 units")

    def _abandon(self) -> None:
        self._handle.close()
        try:
            os.unlink(self._handle.name)
        except OSError:
            pass

    @property
    def closed(self) -> bool:
        return self._handle.closed

    def write_video(self, frame: np.ndarray) -> None:
        """Appends one ``(height, width, 3)`` uint8 frame."""
        if self._scratch is None:
            raise Error("the file has no video stream", self._handle.name)
        if not isinstance(frame, np.ndarray) or frame.dtype != np.uint8 or \
                frame.shape != self._scratch.shape:
            raise ValueError(f"a frame must be a uint8 array of shape {self._scratch.shape}, "
                             f"not {getattr(frame, 'dtype', type(frame).__name__)} "
                             f"{getattr(frame, 'shape', '')}")
        with self._handle.lock:
            pointer = self._handle.require()
            # The library takes a bitmap's rows, bottom row first, in BGR.
            if self.format == "rgb":
                swap_red_blue(frame[::-1], self._scratch)
            else:
                np.copyto(self._scratch, frame[::-1])
            if lib.wm_video_write(pointer, self._scratch.ctypes.data) != 1:
                raise Error(f"could not write frame {self.frames_written}", self._handle.name)
            self.frames_written += 1

    def write_audio(self, samples: np.ndarray) -> None:
        """Appends ``(n, channels)`` sample frames (``(n,)`` for mono): int16,
        or float in [-1, 1] (clipped)."""
        if not self.sample_rate:
            raise Error("the file has no audio stream", self._handle.name)
        if not isinstance(samples, np.ndarray):
            raise ValueError(f"samples must be a numpy array, not {type(samples).__name__}")
        if samples.ndim == 1 and self.channels == 1:
            samples = samples[:, None]
        if samples.ndim != 2 or samples.shape[1] != self.channels:
            raise ValueError(f"samples must have shape (n, {self.channels}), "
                             f"not {samples.shape}")
        if samples.dtype.kind == "f":
            samples = (np.clip(samples, -1.0, 1.0) * 32767.0).round().astype(np.int16)
        elif samples.dtype != np.int16:
            raise ValueError(f"samples must be int16 or float, not {samples.dtype}")
        samples = np.ascontiguousarray(samples)
        with self._handle.lock:
            pointer = self._handle.require()
            for at in range(0, len(samples), _AUDIO_CHUNK):
                piece = samples[at:at + _AUDIO_CHUNK]
                if lib.wm_audio_write(pointer, piece.ctypes.data, len(piece)) != 1:
                    raise Error(f"could not write sample frames from "
                                f"{self.sample_frames_written}", self._handle.name)
                self.sample_frames_written += len(piece)

    def close(self) -> None:
        """Finishes the file; tessra.Error when the library could not."""
        if self._handle.closed:
            return
        if not self._handle.close():
            raise Error("could not finish the file", self._handle.name)

    @property
    def written(self) -> Written:
        """What the finished file holds (after close)."""
        if not self._handle.closed:
            raise ValueError("the file is still being written: close it first")
        if self._written is None:
            self._written = read_back(self._handle.name)
        return self._written

    def __enter__(self) -> "Writer":
        return self

    def __exit__(self, kind: object, error: object, trace: object) -> None:
        if kind is None:
            self.close()
        else:  # finish what was written, but let the first error through
            try:
                self.close()
            except Error:
                pass


def read_back(path: str) -> Written:
    """A file's streams as the library reads them, with the header's coded
    formats and bit rates."""
    from .file import open as open_file

    with open_file(path) as media:
        video, audio = media.video, media.audio
        coded: List[Dict[str, object]] = _asf.streams(path)
        coded_video = next((s for s in coded if s["type"] == "video"), None)
        coded_audio = next((s for s in coded if s["type"] == "audio"), None)
        return Written(
            width=video.width if video else 0,
            height=video.height if video else 0,
            fps=video.fps if video else None,
            frames=len(video) if video else 0,
            sample_rate=audio.sample_rate if audio else 0,
            channels=audio.channels if audio else 0,
            sample_frames=len(audio) if audio else 0,
            video_codec=coded_video["codec"] if coded_video else None,  # type: ignore
            video_bitrate=coded_video["bit_rate"] if coded_video else None,  # type: ignore
            audio_codec=coded_audio["codec"] if coded_audio else None,  # type: ignore
            audio_bitrate=coded_audio["bit_rate"] if coded_audio else None,  # type: ignore
            tags=media.tags,
        )
