#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_decode: a byte of settings (bit 0: the bytes played as a tape
plays them; bit 1: two takes; bit 2: two channels; bits 4 to 7: the rate, by its index in the
fuzzer's table), a byte of noise, then the bytes (played, or signed samples)."""
import os
import random

RATE_44100, RATE_8000, RATE_300, RATE_1 = 11, 6, 1, 0


def block(block_type, payload, leader=16):
    """leader 0x01... | 0x3C 0x5A | type | payload length + 2 | payload | checksum"""
    return (b"\x01" * leader + b"\x3c\x5a" + bytes([block_type, (len(payload) + 2) & 0xFF]) +
            payload + bytes([-sum(payload) & 0xFF]))


def settings(rate, played=True, takes=1, channels=1):
    return rate << 4 | (1 if played else 0) | (2 if takes == 2 else 0) | (4 if channels == 2 else 0)


random.seed(29)
header = block(0x00, b"PROG    BIN\x02\x00\x00")
code = bytes([0x8E, 0x60, 0x20, 0x01, 0x01, 0x01, 0x01, 0x01, 0x3C, 0x5A, 0x39]) + bytes(
    random.randrange(256) for _ in range(60))
tape = header + block(0x01, code) + block(0xFF, b"")
seeds = {
    "tape_44100": bytes([settings(RATE_44100), 0]) + tape,
    "tape_8000_stereo_two_takes": bytes([settings(RATE_8000, takes=2, channels=2), 40]) + tape,
    "tape_noisy": bytes([settings(RATE_44100), 255]) + tape,
    "ends_after_a_sync": bytes([settings(RATE_44100), 0]) + b"\x01" * 16 + b"\x3c\x5a",
    "loader_data_after_a_block": bytes([settings(RATE_44100), 0]) + block(0x01, b"\x10\x20") +
    bytes(random.randrange(256) for _ in range(300)),
    "samples_300": bytes([settings(RATE_300, played=False), 0]) +
    bytes(random.randrange(256) for _ in range(600)),
    "samples_1": bytes([settings(RATE_1, played=False), 0]) + bytes(range(256)),
}
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "decode_corpus")
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as out:
        out.write(data)
