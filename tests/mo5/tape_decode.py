#!/usr/bin/env python3
"""The tests' own reader of MO5 tape sounds, independent of brelkom: what bytes a WAV file holds.

Usage: tape_decode.py [--stream] [--k7 OUT.k7] [--leader N] [--files DIR] [--image IMAGE]
                      [--channel C] SOUND.wav
  (default)    one line per block: where it starts (seconds), its type, length byte, payload
               (hex), checksum and whether it holds; a header block also gets its name, type, mode
  --stream     every byte heard instead, one line of hex per stretch of signal (a stretch ends
               where the signal stops for more than two bits), blocks or not
  --k7 OUT     also writes the blocks heard, in order, as an image: each block behind a leader of
               N bytes 0x01 (--leader, default 64), from its sync to its checksum
  --files DIR  also writes the data of each file heard (header, data and end blocks) to
               DIR/NAME.EXT
  --image IMG  also checks that every byte of the image IMG is heard, in order, with nothing
               between them but bytes 0x00 (bits 0 between blocks); status 1 if one is not
  --channel C  the channel read in a stereo file (default 0)
Exit status 0 when every block's checksum holds, 1 when one does not or no block was heard; with
--image, 0 when every byte of the image is heard, whatever their checksums.
As a module: decode(path) gives a Tape (its stretches of bytes and its blocks), files(blocks)
the files on it, first_unheard(image, stream) the first byte of an image not heard.

The signal: a bit lasts 833 us and the level changes at its start; a 1 changes again in its
middle (1200 Hz), a 0 does not (600 Hz). Bytes go most significant bit first, with no start or
stop bits, so their alignment comes from the leader (bytes 0x01: seven 0s then a 1) that comes
before every block (and realigns them after bits 0 between blocks); a block is the sync 0x3C
0x5A, its type, its length byte (payload + 2; 0 for 254 bytes), its payload and a checksum that
brings the payload's sum to 0 modulo 256. Only the times between level changes count: polarity,
level and a steady offset do not, and the tape's speed may be anywhere from 0.75 to 1.3. The ROM
stretches the last bit of a block (0.7 ms, or a pause): a long interval or a pause after the edge
that starts a bit is a 0, after half of a 1 a 1.
"""
import argparse
import array
import os
import sys
import wave
from dataclasses import dataclass, field

BIT_SECONDS = 1 / 1200
LEADER_BYTE, SYNC = 0x01, (0x3C, 0x5A)
BLOCK_NAMES = {0x00: "header", 0x01: "data", 0xFF: "end"}


def read_samples(path, channel=0):
    """The samples of one channel as numbers centred on 0, and the rate."""
    with wave.open(path, "rb") as sound:
        width, channels, rate = sound.getsampwidth(), sound.getnchannels(), sound.getframerate()
        frames = sound.readframes(sound.getnframes())
    if width == 1:
        samples = array.array("B", frames)
        centred = [s - 128 for s in samples[channel::channels]]
    elif width == 2:
        samples = array.array("h", frames)
        if sys.byteorder == "big":
            samples.byteswap()
        centred = samples[channel::channels]
    elif width in (3, 4):
        step = width * channels
        offset = channel * width
        centred = [int.from_bytes(frames[i + offset:i + offset + width], "little", signed=True)
                   for i in range(0, len(frames), step)]
    else:
        raise ValueError(f"{path}: {8 * width}-bit samples are not read")
    return centred, rate


def edges(samples, rate):
    """The times (seconds) where the signal crosses the middle of its range, with a hysteresis
    band a quarter of its swing wide, so that a silence or a little noise makes no edge."""
    if not samples:
        return []
    low, high_level = min(samples), max(samples)
    middle, threshold = (low + high_level) / 2, (high_level - low) / 8
    if threshold == 0:
        return []
    times = []
    high = None
    previous = 0
    for index, sample in enumerate(samples):
        sample -= middle
        if high is not True and sample > threshold:
            if high is not None:
                times.append(crossing(index, previous, sample) / rate)
            high = True
        elif high is not False and sample < -threshold:
            if high is not None:
                times.append(crossing(index, previous, sample) / rate)
            high = False
        previous = sample
    return times


def crossing(index, before, after):
    """Where between sample index - 1 and index the signal passes 0 (linear), in samples."""
    if before == after or (before > 0) == (after > 0) or before == 0:
        return float(index)
    return index - 1 + before / (before - after)


def bit_seconds(intervals):
    """The length of a bit on this tape: the median of the intervals that last a whole bit."""
    whole = sorted(i for i in intervals if 0.7 * BIT_SECONDS < i < 1.4 * BIT_SECONDS)
    return whole[len(whole) // 2] if whole else BIT_SECONDS


@dataclass
class Stretch:
    """Bits heard without a pause, from `start` seconds: each bit with the time it starts."""
    start: float
    bits: list = field(default_factory=list)
    times: list = field(default_factory=list)


def stretches(times):
    """The bits between the edges, cut where the signal pauses for more than two bits."""
    intervals = [b - a for a, b in zip(times, times[1:])]
    bit = bit_seconds(intervals)
    short_or_long, pause = 0.75 * bit, 2.2 * bit
    found = []
    current = None
    half = None  # the start of a 1 whose first half was heard
    for at, interval in zip(times, intervals):
        if current is None:
            current, half = Stretch(at), None
        if interval > pause:
            # the last bit, maybe stretched: a 0 that began at this edge, or the second half of
            # a 1 (a bit left over past the last whole byte is dropped with it)
            current.bits.append(1 if half is not None else 0)
            current.times.append(half if half is not None else at)
            if current.bits:
                found.append(current)
            current = None
        elif interval >= short_or_long:
            # a 0, or the stretched second half of a 1
            current.bits.append(0 if half is None else 1)
            current.times.append(at if half is None else half)
            half = None
        elif half is None:
            half = at
        else:
            current.bits.append(1)
            current.times.append(half)
            half = None
    if current is not None:
        # the signal ends after its last edge: as a pause
        current.bits.append(1 if half is not None else 0)
        current.times.append(half if half is not None else times[-1])
        found.append(current)
    return found


def leader_at(bits, start, count=3):
    """Whether `count` leader bytes begin at bit `start`."""
    return all(byte_at(bits, start + 8 * k) == LEADER_BYTE for k in range(count))


def byte_at(bits, start):
    if start < 0 or start + 8 > len(bits):
        return None
    value = 0
    for bit in bits[start:start + 8]:
        value = value << 1 | bit
    return value


def stretch_bytes(stretch):
    """The bytes of a stretch, aligned on its first leader (from the stretch's start) and again on
    every later leader that comes after at least 16 bits 0 at another alignment; (bytes, start
    times)."""
    bits = stretch.bits
    first = next((i for i in range(len(bits)) if leader_at(bits, i)), None)
    if first is None:
        return b"", []
    values, times = bytearray(), []
    i = first % 8  # what comes before the first leader, in its alignment (0xDC padding...)
    while i + 8 <= len(bits):
        value = byte_at(bits, i)
        if value == 0:
            one = next((j for j in range(i + 8, len(bits)) if bits[j]), None)
            realigned = one is not None and (one - i) % 8 != 7 and one - i >= 16
            if realigned and leader_at(bits, one - 7):
                for k in range((one - 7 - i) // 8):
                    values.append(0)
                    times.append(stretch.times[i + 8 * k])
                i = one - 7
                continue
        values.append(value)
        times.append(stretch.times[i])
        i += 8
    return bytes(values), times


@dataclass
class Block:
    start: float  # seconds, where its sync begins
    type: int
    length: int  # the length byte
    payload: bytes
    checksum: int
    cut: bool = False  # the signal ended before the block did

    @property
    def holds(self):
        return not self.cut and (sum(self.payload) + self.checksum) % 256 == 0

    def framed(self):
        """The block from its sync to its checksum."""
        return bytes([*SYNC, self.type, self.length]) + self.payload + bytes([self.checksum])


@dataclass
class Tape:
    stretches: list  # (start seconds, bytes, byte start times) for each stretch of signal
    blocks: list

    @property
    def stream(self):
        """Every byte heard, in order."""
        return b"".join(data for _, data, _ in self.stretches)


def payload_size(length):
    return (length - 2) % 256


def blocks_in(data, times):
    """The blocks of a stretch's bytes: each sync with the bytes its length byte announces."""
    found = []
    i = 0
    while i + 1 < len(data):
        if (data[i], data[i + 1]) != SYNC:
            i += 1
            continue
        header = data[i + 2:i + 4]
        if len(header) < 2:
            found.append(Block(times[i], header[0] if header else 0, 0, b"", 0, cut=True))
            break
        size = payload_size(header[1])
        payload = data[i + 4:i + 4 + size]
        end = i + 4 + size
        cut = end >= len(data)
        found.append(Block(times[i], header[0], header[1], bytes(payload),
                           0 if cut else data[end], cut))
        i = end + 1
    return found


def decode(path, channel=0):
    samples, rate = read_samples(path, channel)
    heard, blocks = [], []
    for stretch in stretches(edges(samples, rate)):
        data, times = stretch_bytes(stretch)
        if data:
            heard.append((times[0], data, times))
            blocks.extend(blocks_in(data, times))
    return Tape(heard, blocks)


@dataclass
class File:
    """A header block, the data blocks after it and its end block, as the ROM loads a file."""
    name: str  # "NAME.EXT", spaces dropped
    type: int
    mode: int
    data: bytes
    whole: bool  # every checksum holds and the end block came


def files(blocks):
    found = []
    current, parts = None, []
    for block in blocks:
        if block.type == 0x00 and len(block.payload) >= 13:
            if current:
                found.append(current)
            name = block.payload[:8].decode("latin-1").rstrip()
            extension = block.payload[8:11].decode("latin-1").rstrip()
            current = File(f"{name}.{extension}", block.payload[11], block.payload[12], b"",
                           block.holds)
        elif current and block.type == 0x01:
            current.data += block.payload
            current.whole = current.whole and block.holds
        elif current and block.type == 0xFF:
            current.whole = current.whole and block.holds
            found.append(current)
            current = None
    if current:
        current.whole = False
        found.append(current)
    return found


def first_unheard(image, stream, filler=(0x00,)):
    """The offset of the first byte of `image` that is not in `stream` in its place, where the
    stream may hold more bytes of `filler` (0x00: the bits 0 between blocks), or None."""
    heard = 0
    for offset, byte in enumerate(image):
        while heard < len(stream) and stream[heard] != byte and stream[heard] in filler:
            heard += 1
        if heard == len(stream) or stream[heard] != byte:
            return offset
        heard += 1
    return None


def k7_image(blocks, leader=64):
    return b"".join(bytes([LEADER_BYTE]) * leader + block.framed() for block in blocks)


def describe(block):
    kind = BLOCK_NAMES.get(block.type, "other")
    line = (f"{block.start:9.3f} s  {kind:6} type 0x{block.type:02X} length 0x{block.length:02X} "
            f"checksum 0x{block.checksum:02X} {'ok' if block.holds else 'WRONG'}"
            f"{' (cut)' if block.cut else ''}")
    if block.type == 0x00 and len(block.payload) >= 13:
        name = block.payload[:11].decode("latin-1")
        line += f"  name '{name}' type {block.payload[11]} mode {block.payload[12]}"
        if len(block.payload) >= 14:
            line += f" flag 0x{block.payload[13]:02X}"
    return line + "\n           " + block.payload.hex(" ")


def main():
    parser = argparse.ArgumentParser(description="Decodes the bytes of an MO5 tape sound.")
    parser.add_argument("sound")
    parser.add_argument("--stream", action="store_true")
    parser.add_argument("--k7")
    parser.add_argument("--leader", type=int, default=64)
    parser.add_argument("--channel", type=int, default=0)
    parser.add_argument("--files")
    parser.add_argument("--image")
    options = parser.parse_args()
    tape = decode(options.sound, options.channel)
    status = 0 if tape.blocks and all(block.holds for block in tape.blocks) else 1
    if options.stream:
        for start, data, _ in tape.stretches:
            print(f"{start:9.3f} s  {len(data)} bytes\n{data.hex(' ')}")
    else:
        for block in tape.blocks:
            print(describe(block))
    if options.k7:
        with open(options.k7, "wb") as image:
            image.write(k7_image(tape.blocks, options.leader))
    if options.files:
        os.makedirs(options.files, exist_ok=True)
        for file in files(tape.blocks):
            # a name from the tape, kept to characters that cannot leave the directory
            name = "".join(c if c.isalnum() or c in "._-" else "_" for c in file.name).lstrip(".")
            path = os.path.join(options.files, name or "_")
            while os.path.exists(path):
                path += "_"
            with open(path, "wb") as out:
                out.write(file.data)
            print(f"{path}: type {file.type} mode {file.mode}, {len(file.data)} bytes"
                  f"{'' if file.whole else ' (damaged or cut)'}")
    if options.image:
        with open(options.image, "rb") as image:
            expected = image.read()
        missing = first_unheard(expected, tape.stream)
        status = 0  # the image's own checksums, a loader's say, are no longer the question
        if missing is None:
            print(f"every byte of {options.image} is heard, in order")
        else:
            print(f"{options.image}: the byte at offset {missing} (0x{expected[missing]:02X}) "
                  "is not heard in its place")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
