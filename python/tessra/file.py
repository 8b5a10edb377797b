"""A whole file: its video, its audio and its tags, over one handle."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Dict, List, Optional

import numpy as np

from ._handle import Handle, PathLike
from ._library import Error, lib, on_module_thread
from .audio import AudioReader, DTypeLike
from .video import VideoReader


class MediaFile:
    """A file opened for reading with :func:`open`: ``video`` and ``audio``
    (None for a stream the file lacks or the library cannot read) and
    ``tags``. Both readers share the file's one handle, so a read of one
    stream repositions it after a read of the other; closing the file
    closes both."""

    def __init__(self, path: PathLike, format: str = "rgb",
                 dtype: DTypeLike = np.int16) -> None:
        self._handle = Handle.open(path)
        try:
            self.tags: Dict[str, str] = self._handle.tags()
            self.video: Optional[VideoReader] = _optional(
                lambda: VideoReader._of_handle(self._handle, format))
            self.audio: Optional[AudioReader] = _optional(
                lambda: AudioReader._of_handle(self._handle, dtype))
        except BaseException:
            self._handle.close()
            raise

    @property
    def path(self) -> str:
        return self._handle.name

    @property
    def closed(self) -> bool:
        return self._handle.closed

    def close(self) -> None:
        self._handle.close()

    def __enter__(self) -> "MediaFile":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<tessra.MediaFile {self.path!r} video={self.video!r} audio={self.audio!r}>"


def _optional(make):  # type: ignore[no-untyped-def]
    try:
        return make()
    except Error as error:
        if error.message.startswith("no "):
            return None
        raise


def open(path: PathLike, format: str = "rgb", dtype: DTypeLike = np.int16) -> MediaFile:
    """Opens a Windows Media file for reading: ``.video``, ``.audio`` and
    ``.tags`` (title, author, copyright, description, genre, year)."""
    return MediaFile(path, format, dtype)


@dataclass(frozen=True)
class Codec:
    """One entry of the encoder's catalogue: a video FOURCC (``codec`` is
    text, with ``bits_per_pixel``) or an audio format tag (an int)."""

    kind: str
    codec: object
    name: str
    bits_per_pixel: Optional[int] = None


def _catalogue() -> List[Codec]:
    from ._asf import fourcc_text

    entries: List[Codec] = []
    for index in range(max(0, lib.wm_codecs_video_init())):
        name = (lib.wm_codecs_video_get_name(index) or b"").decode("utf-8", "replace")
        entries.append(Codec("video", fourcc_text(lib.wm_codecs_video_get_codec_id(index)),
                             name, int(lib.wm_codecs_video_get_bpp(index))))
    for index in range(max(0, lib.wm_codecs_audio_init())):
        name = (lib.wm_codecs_audio_get_name(index) or b"").decode("utf-8", "replace")
        entries.append(Codec("audio", int(lib.wm_codecs_audio_get_codec_id(index)), name))
    return entries


def codecs() -> List[Codec]:
    """The video and audio codecs the library can write, in its catalogue's
    order (video first)."""
    return on_module_thread(_catalogue)


def encoder_installed() -> bool:
    """Whether a trial file can be created with the encoder."""
    return on_module_thread(lib.wm_encoder_installed) == 1
