#!/usr/bin/env python3
"""Writes the seed corpus: an argument-length byte, an argument, then a nanoreseau file."""
import os
import random
import sys


def nanoreseau(file_type, mode, end_offset, data):
    header = bytearray(128)
    header[0:8] = b"*NRUSTL*"
    header[17], header[18] = file_type, mode
    header[19:22] = end_offset.to_bytes(3, "little")
    return bytes(header) + data


def seed(argument, file):
    return bytes([len(argument)]) + argument + file


random.seed(5)
data = bytes(random.randrange(256) for _ in range(600))
seeds = {
    "empty_data": seed(b"test.bas", nanoreseau(0, 0, 128, b"")),
    "data_253": seed(b"a.b.c", nanoreseau(1, 0xFF, 128 + 253, data[:253])),
    "data_254": seed(b"ABCDEFGHIJ.K", nanoreseau(2, 1, 128 + 254, data[:254])),
    "truncated_data": seed(b"short.dat", nanoreseau(3, 0, 128 + 600, data[:100])),
    "shorter_than_fields": seed(b".X", nanoreseau(4, 0, 0x0190, b"")[:20]),
    "lowercase_signature": seed(b"abc", b"*nrustl*" + bytes(120)),
}
directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
os.makedirs(directory, exist_ok=True)
for name, content in seeds.items():
    with open(os.path.join(directory, name), "wb") as out:
        out.write(content)
