"""What the library's calls do not give about a file's streams (the coded
formats and bit rates), read from the ASF header's stream objects."""

from __future__ import annotations

import struct
import uuid
from typing import Dict, List

_HEADER = uuid.UUID("75B22630-668E-11CF-A6D9-00AA0062CE6C").bytes_le
_STREAM_PROPERTIES = uuid.UUID("B7DC0791-A9B7-11CF-8EE6-00C00C205365").bytes_le
_STREAM_BITRATES = uuid.UUID("7BF875CE-468D-11D1-8D82-006097C9A2B2").bytes_le
_AUDIO = uuid.UUID("F8699E40-5B4D-11CF-A8FD-00805F5C442B").bytes_le
_VIDEO = uuid.UUID("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B").bytes_le

# Header objects are small; a header claiming more is not read past this.
_MOST = 64 << 20


def fourcc_text(code: int) -> str:
    return struct.pack("<I", code).decode("latin-1")


def streams(path: str) -> List[Dict[str, object]]:
    """One dict per audio or video stream of the header: number, type,
    codec (FOURCC text or format tag), and bit_rate (bits per second, or
    None when the header gives none). Empty for what is not an ASF file."""
    with open(path, "rb") as file:
        head = file.read(30)
        if len(head) < 30 or head[:16] != _HEADER:
            return []
        size, count = struct.unpack_from("<QI", head, 16)
        body = file.read(min(max(size, 30), _MOST) - 30)
    found: Dict[int, Dict[str, object]] = {}
    rates: Dict[int, int] = {}
    at = 0
    for _ in range(count):
        if at + 24 > len(body):
            break
        guid = body[at:at + 16]
        (length,) = struct.unpack_from("<Q", body, at + 16)
        if length < 24 or at + length > len(body):
            break
        data = body[at + 24:at + length]
        if guid == _STREAM_PROPERTIES and len(data) >= 54:
            kind = data[:16]
            (specific,) = struct.unpack_from("<I", data, 40)
            (flags,) = struct.unpack_from("<H", data, 48)
            typed = data[54:54 + specific]
            number = flags & 0x7F
            if kind == _AUDIO and len(typed) >= 16:
                tag, channels, rate, average = struct.unpack_from("<HHII", typed)
                found[number] = {"number": number, "type": "audio", "codec": tag,
                                 "sample_rate": rate, "channels": channels,
                                 "bit_rate": average * 8}
            elif kind == _VIDEO and len(typed) >= 11 + 20:
                width, height = struct.unpack_from("<II", typed)
                (compression,) = struct.unpack_from("<I", typed, 11 + 16)
                found[number] = {"number": number, "type": "video",
                                 "codec": fourcc_text(compression), "width": width,
                                 "height": height, "bit_rate": None}
        elif guid == _STREAM_BITRATES and len(data) >= 2:
            (entries,) = struct.unpack_from("<H", data)
            for k in range(min(entries, (len(data) - 2) // 6)):
                flags, rate = struct.unpack_from("<HI", data, 2 + 6 * k)
                rates[flags & 0x7F] = rate
        at += length
    for number, rate in rates.items():
        if number in found and found[number]["bit_rate"] is None:
            found[number]["bit_rate"] = rate
    return [found[n] for n in sorted(found)]
