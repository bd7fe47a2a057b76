#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_conversion: a byte whose value modulo 14 is the argument's length,
a byte whose lowest bit puts the file on a cassette (--cassette) instead of converting it alone,
the argument, then a nanoreseau file."""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from nanoreseau import nanoreseau_file  # noqa: E402


def nanoreseau(file_type, mode, end_offset, data):
    return nanoreseau_file(file_type, mode, data, end_offset)


def seed(argument, file, cassette=False):
    return bytes([len(argument), 1 if cassette else 0]) + argument + file


random.seed(5)
data = bytes(random.randrange(256) for _ in range(600))
seeds = {
    "empty_data": seed(b"test.bas", nanoreseau(0, 0, 128, b"")),
    "data_253": seed(b"a.b.c", nanoreseau(1, 0xFF, 128 + 253, data[:253])),
    "data_254": seed(b"ABCDEFGHIJ.K", nanoreseau(2, 1, 128 + 254, data[:254])),
    "truncated_data": seed(b"short.dat", nanoreseau(3, 0, 128 + 600, data[:100])),
    "shorter_than_fields": seed(b".X", nanoreseau(4, 0, 0x0190, b"")[:20]),
    "lowercase_signature": seed(b"abc", b"*nrustl*" + bytes(120)),
    # on a cassette: the name is the path's last component, held to 12 characters
    "cassette_path": seed(b"x/jeu.bin", nanoreseau(2, 0, 128 + 254, data[:254]), True),
    "cassette_name_12": seed(b"ABCDEFGH.BIN", nanoreseau(2, 0, 128 + 3, data[:3]), True),
    "cassette_name_13": seed(b"ABCDEFGHI.BIN", nanoreseau(2, 0, 128 + 3, data[:3]), True),
    "cassette_truncated": seed(b"d/short.dat", nanoreseau(3, 0, 128 + 600, data[:100]), True),
}
directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
os.makedirs(directory, exist_ok=True)
for name, content in seeds.items():
    with open(os.path.join(directory, name), "wb") as out:
        out.write(content)
