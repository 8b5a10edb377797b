"""Every refusal is an exception of the right kind, never a crash."""

import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import pytest

import tessra
from conftest import HERE, windows

READERS = [tessra.VideoReader, tessra.AudioReader, tessra.open]


@pytest.mark.parametrize("make", READERS)
def test_missing_files_and_folders(make, tmp_path):
    with pytest.raises(FileNotFoundError):
        make(str(tmp_path / "gone.wmv"))
    with pytest.raises(IsADirectoryError):
        make(str(tmp_path))


def test_files_the_library_refuses_carry_its_message(tmp_path):
    text = tmp_path / "text.wmv"
    text.write_text("not a Windows Media file\n")
    for make in READERS:
        with pytest.raises(tessra.Error) as caught:
            make(str(text))
        assert caught.value.message == "Could not open file"
        assert str(text) in str(caught.value)
    with pytest.raises(tessra.Error, match="no video stream"):
        tessra.VideoReader(windows("quodlibet__test.asf"))
    with pytest.raises(tessra.Error, match="no audio stream"):
        tessra.AudioReader(windows("sage__example.wmv"))
    with pytest.raises(tessra.Error) as caught:
        tessra.Writer(str(tmp_path / "x.wmv"), width=64, height=48, video_codec="XVID")
    assert caught.value.message == "AddVideoStream failed"
    with pytest.raises(tessra.Error) as caught:
        tessra.Writer(str(tmp_path / "y.wma"), sample_rate=44100, audio_codec=0x0055)
    assert caught.value.message == "AddAudioStream failed"


def test_writer_paths_and_arguments(tmp_path):
    with pytest.raises(FileNotFoundError):
        tessra.Writer(str(tmp_path / "no" / "such.wmv"), sample_rate=8000, channels=1)
    with pytest.raises(IsADirectoryError):
        tessra.Writer(str(tmp_path), sample_rate=8000, channels=1)
    for arguments in ({}, {"width": 64}, {"width": 64, "height": 48, "fps": 0},
                      {"sample_rate": 8000, "channels": 3}, {"width": -2, "height": 2},
                      {"sample_rate": 8000, "title": "x" * 300}):
        with pytest.raises(ValueError):
            tessra.Writer(str(tmp_path / "bad.wmv"), **arguments)
    with tessra.Writer(str(tmp_path / "v.wmv"), width=32, height=32) as writer:
        with pytest.raises(tessra.Error, match="no audio stream"):
            writer.write_audio(np.zeros((4, 2), np.int16))


PERMISSION_CHECK = """
import sys, tessra
for make in (tessra.VideoReader, lambda p: tessra.Writer(p, sample_rate=8000, channels=1)):
    try:
        make(sys.argv[1])
    except PermissionError:
        continue
    sys.exit("no PermissionError")
"""


def test_unreadable_and_unwritable_files_give_permission_errors(minutes):
    folder = tempfile.mkdtemp(prefix="tessra-permissions-")  # reachable by nobody
    os.chmod(folder, 0o755)
    locked = os.path.join(folder, "locked.wmv")
    shutil.copy(minutes.path, locked)
    os.chmod(locked, 0)
    as_nobody = None
    if os.geteuid() == 0:  # root reads everything: check as nobody
        def as_nobody():
            os.setgid(65534)
            os.setuid(65534)
    subprocess.run([sys.executable, "-c", PERMISSION_CHECK, str(locked)], check=True,
                   preexec_fn=as_nobody, env=dict(os.environ, PYTHONPATH=os.path.dirname(HERE)),
                   cwd="/")
    shutil.rmtree(folder)


def test_bad_indices_and_arrays(minutes, sound):
    with tessra.VideoReader(minutes.path) as video:
        n = len(video)
        for index in (n, -n - 1, 10**12):
            with pytest.raises(IndexError):
                video[index]
        with pytest.raises(IndexError):
            video.get_batch([0, n])
        with pytest.raises(TypeError):
            video[1.5]
        for indices in ([[1, 2]], [0.5]):
            with pytest.raises(ValueError):
                video.get_batch(indices)
        for out in (np.empty((48, 64, 3), np.int16), np.empty((48, 64, 4), np.uint8),
                    np.empty((64, 48, 3), np.uint8)[::-1], bytearray(9216)):
            with pytest.raises(ValueError):
                video.read(0, out=out)
        with pytest.raises(ValueError):
            video.get_batch([1, 2], out=np.empty((3, 48, 64, 3), np.uint8))
        with pytest.raises(ValueError):
            tessra.VideoReader(minutes.path, format="yuv")
    with pytest.raises(ValueError):
        video[0]  # closed
    with pytest.raises(ValueError):
        tessra.AudioReader(sound, dtype=np.float64)


def test_a_missing_library_is_named_with_every_place_looked(tmp_path):
    environment = dict(os.environ, TESSRA_LIBRARY=str(tmp_path / "libtessra.so"),
                       PYTHONPATH=os.path.dirname(HERE), LD_LIBRARY_PATH="")
    result = subprocess.run([sys.executable, "-c", "import tessra"], env=environment,
                            capture_output=True, text=True)
    assert result.returncode != 0
    message = result.stderr.strip().splitlines()[-1]
    assert "LibraryNotFound" in message
    for place in ("beside the package", "TESSRA_LIBRARY", str(tmp_path), "library path"):
        assert place in message
