#!/usr/bin/env python3
"""Builds nanoreseau files: a 128-byte header signed *NRUSTL*, then the data. The one builder of
the project's scripts (the tests' C++ fixtures have their own, in tests/fixtures.hpp).

As a command: nanoreseau.py TYPE MODE DATA > FILE wraps the bytes of the file DATA, with the end
offset 128 + their length. TYPE 0 and MODE 255 make an ASCII BASIC program, 1 255 an ASCII data
file, 2 0 machine code.
"""
import sys

HEADER_SIZE = 128
MAX_END_OFFSET = 0xFFFFFF  # 24 bits


def nanoreseau_file(file_type, mode, data, end_offset=None):
    """The header (signature at 0, type at 17, mode at 18, end offset at 19-21, little-endian),
    then `data`. The end offset defaults to the end of the data."""
    if end_offset is None:
        end_offset = HEADER_SIZE + len(data)
    if end_offset > MAX_END_OFFSET:
        raise ValueError("a nanoreseau file holds at most 16 MiB of data")
    header = bytearray(HEADER_SIZE)
    header[0:8] = b"*NRUSTL*"
    header[17], header[18] = file_type, mode
    header[19:22] = end_offset.to_bytes(3, "little")
    return bytes(header) + data


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: nanoreseau.py TYPE MODE DATA > FILE")
    with open(sys.argv[3], "rb") as data:
        sys.stdout.buffer.write(nanoreseau_file(int(sys.argv[1], 0), int(sys.argv[2], 0), data.read()))


if __name__ == "__main__":
    main()
