"""tessra: frame-exact reading and writing of Windows Media files (ASF with
WMV video and WMA audio) as numpy arrays, over libtessra.so.

    import tessra
    with tessra.VideoReader("clip.wmv") as video:
        frame = video[1234]              # (height, width, 3) uint8 RGB, frame 1234 exactly
        batch = video.get_batch([5, 900, 17])

Threads: each reader serves one thread at a time; readers on different
threads decode in parallel (the library's calls release the GIL). Opening,
closing and the codec lists run one at a time on one thread of the
package's own, as the library's module state needs.
"""

from ._library import ENVIRONMENT_VARIABLE, Error, LibraryNotFound
from .audio import AudioReader
from .file import Codec, MediaFile, codecs, encoder_installed, open
from .video import VideoReader
from .writer import Writer, Written

__all__ = [
    "AudioReader",
    "Codec",
    "ENVIRONMENT_VARIABLE",
    "Error",
    "LibraryNotFound",
    "MediaFile",
    "VideoReader",
    "Writer",
    "Written",
    "codecs",
    "encoder_installed",
    "open",
]
__version__ = "0.1.0"
