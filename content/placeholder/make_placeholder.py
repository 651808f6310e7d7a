#!/usr/bin/env python3
"""Writes the files of the placeholder production into OUTDIR: a sequence holding one audio
block, a short piece of music (a soft chord, WAV) and the loading picture (drawn with
ImageMagick), plus the pack manifest that names them under the entries the player looks up.
Deterministic: the same bytes every run.

usage: make_placeholder.py OUTDIR
"""
import math
import os
import struct
import subprocess
import sys

SEQUENCE_ENTRY = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt"
MUSIC_ENTRY = "C:\\Trabalho\\demodata\\music\\placeholder.wav"
LOADING_ENTRY = "C:\\Trabalho\\demodata\\images\\QOR\\Loading\\Silo.jpg"
SECONDS = 24
RATE = 22050


def write_music(path):
    # A slowly breathing A-minor chord, 16-bit mono.
    freqs = [220.0, 261.63, 329.63, 440.0]
    frames = bytearray()
    for n in range(SECONDS * RATE):
        t = n / RATE
        env = 0.5 - 0.5 * math.cos(2 * math.pi * t / 6.0)
        v = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        frames += struct.pack("<h", int(max(-1.0, min(1.0, v * env * 0.4)) * 32767))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16))
        f.write(b"data" + struct.pack("<I", len(frames)) + frames)


def write_loading_picture(path):
    subprocess.run(["convert", "-size", "640x360", "gradient:#1a2a6c-#b21f1f", "-font", "DejaVu-Sans-Bold",
                    "-pointsize", "48", "-fill", "white", "-gravity", "center", "-annotate", "+0+0", "zephkit",
                    "-strip", "-quality", "90", path], check=True)


def write_sequence(path):
    fields = ["Index", "Track", "Start", "Length", "Rate", "Locked", "Normalized", "Stretch", "Loop",
              "Ruler", "Kind", "FileName", "Stream", "StreamStart", "StreamLength", "FadeIn", "FadeOut",
              "Level"]
    length_ms = SECONDS * 1000
    audio = ["1", "0", "0", str(length_ms), "1", "FALSE", "FALSE", "0", "FALSE", "FALSE", "AUDIO",
             '"%s"' % MUSIC_ENTRY, "0", "0", str(length_ms), "0", "0", "1"]
    with open(path, "w", newline="\n") as f:
        f.write(";".join('"%s"' % x for x in fields) + "\n")
        f.write(";".join(audio) + "\n")


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_music(os.path.join(out, "placeholder.wav"))
    write_sequence(os.path.join(out, "qor.txt"))
    write_loading_picture(os.path.join(out, "loading.jpg"))
    with open(os.path.join(out, "manifest.txt"), "w", newline="\n") as f:
        f.write("%s\tqor.txt\n" % SEQUENCE_ENTRY)
        f.write("%s\tplaceholder.wav\n" % MUSIC_ENTRY)
        f.write("%s\tloading.jpg\n" % LOADING_ENTRY)
    return 0


if __name__ == "__main__":
    sys.exit(main())
