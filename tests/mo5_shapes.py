#!/usr/bin/env python3
"""Builds, in the current directory, cassette images of the shapes that real collections hold and
no tool of brelkom's writes: each leaves the marker 66 at 0x7000 once the MO5 has loaded and run
it. Built from the K5 rules (a block: leader 0x01 x N, sync 3C 5A, type, payload length + 2 modulo
256, payload, the checksum that brings the payload's sum to 0 modulo 256) and from the MO5's own
ROM: its cassette routine, SWI $20 (A non-zero: read a block to Y: its length byte, payload and
checksum; B the type, A the sum of payload and checksum, 0 when it holds), and its motor, SWI $22
(A=1 on, A=0 off), as its monitor's table of routines gives them.

Each image's name, the command to type and the time to allow are printed, one image a line.
Beside each image NAME, NAME.tape holds the bytes its tape holds, for the check that each is
heard: the image without the signatures and padding bytes that only image files carry, and with
the leaders of at least 10 bytes that a sound gives every block.
"""
import random

MARKER = bytes([0x86, 0x42, 0xB7, 0x70, 0x00, 0x39])  # LDA #$42; STA $7000; RTS


def block(kind, payload, leader=16):
    checksum = -sum(payload) % 256
    return bytes([1] * leader + [0x3C, 0x5A, kind, (len(payload) + 2) % 256]) + bytes(payload) + \
        bytes([checksum])


def header(name, file_type, mode, leader=16):
    part, ext = name.split(".")
    flag = 0 if mode == 0 else 0xFF
    return block(0x00, list(f"{part:8}{ext:3}".encode()) + [file_type, mode, flag], leader)


def blocks_of(name, file_type, mode, data, sizes=(254,), leader=16):
    """A file's blocks: header, data blocks of the sizes given in turn (the last one repeated),
    end block."""
    out = [header(name, file_type, mode, leader)]
    at, index = 0, 0
    while at < len(data):
        size = sizes[min(index, len(sizes) - 1)]
        out.append(block(0x01, list(data[at:at + size]), leader))
        at, index = at + size, index + 1
    return out + [block(0xFF, [], leader)]


def machine_code(code, at=0x6000):
    """A LOADM file's data: one segment at `at`, then the end segment that runs it."""
    return bytes([0, len(code) >> 8, len(code) & 255, at >> 8, at & 255]) + code + \
        bytes([0xFF, 0, 0, at >> 8, at & 255])


def basic(lines):
    return "".join(f"{line}\r\n" for line in lines).encode()


def assemble(items, org):
    """Bytes, with labels (str) and short branches (name, label)."""
    out, labels, fixes = bytearray(), {}, []
    for item in items:
        if isinstance(item, str):
            labels[item] = org + len(out)
        elif isinstance(item, tuple):
            out += bytes([{"BNE": 0x26, "BEQ": 0x27, "BRA": 0x20}[item[0]], 0])
            fixes.append((len(out) - 1, item[1]))
        else:
            out += bytes(item)
    for at, label in fixes:
        out[at] = (labels[label] - (org + at + 1)) & 0xFF
    return bytes(out)


def plain_block(kind, payload, leader=16):
    """A block whose checksum is the plain sum of its payload, as some loaders write theirs."""
    return block(kind, payload, leader)[:-1] + bytes([sum(payload) % 256])


def loader(expected, strict=True):
    """Machine code that reads the blocks after it with the ROM's routine, adds up the payloads of
    its data blocks (16 bits) up to an end block, and leaves the marker if the sum is `expected`.
    Strict, it stops at a block whose checksum is not the ROM's; else it takes every block."""
    total = [0x61, 0x00]
    check = [[0x4D], ("BNE", "end")] if strict else []
    return assemble([
        [0x86, 0x01], [0x3F, 0x22],                        # motor on
        [0xCC, 0, 0], [0xFD] + total,
        "next",
        [0x10, 0x8E, 0x62, 0x00],                          # LDY #$6200
        [0x86, 0x01], [0x3F, 0x20],                        # read a block
        *check,
        [0xC1, 0xFF], ("BEQ", "done"),
        [0xC1, 0x01], ("BNE", "next"),
        [0xE6, 0xA0], [0xC0, 0x02], ("BEQ", "next"),       # B = payload length
        "add",
        [0xA6, 0xA0], [0x34, 0x04], [0x1F, 0x89], [0x4F],  # D = next byte
        [0xF3] + total, [0xFD] + total, [0x35, 0x04],
        [0x5A], ("BNE", "add"), ("BRA", "next"),
        "done",
        [0x86, 0x00], [0x3F, 0x22],                        # motor off
        [0xFC] + total, [0x10, 0x83, expected >> 8, expected & 255], ("BNE", "end"),
        list(MARKER[:-1]),
        "end",
        [0x39]], 0x6000)


def summing_code(data):
    """Machine code at 0x6000 that adds up `data`, which follows it at 0x6020, and leaves the
    marker only if the sum is theirs."""
    end = 0x6020 + len(data)
    total = sum(data) & 0xFFFF
    code = bytes([0x8E, 0x60, 0x20, 0xCC, 0x00, 0x00, 0xEB, 0x80, 0x89, 0x00, 0x8C, end >> 8,
                  end & 255, 0x26, 0xF7, 0x10, 0x83, total >> 8, total & 0xFF, 0x26, 0x05])
    return (code + MARKER).ljust(0x20, b"\x12") + data


def main():
    rng = random.Random(20)
    images = {}
    # a BASIC loader that LOADMs a part, draws a screen, then LOADMs the part that runs; a 0xDC
    # before every leader, as real collections pad them
    part1 = bytes(rng.randrange(256) for _ in range(2048))
    draw = blocks_of("LOADER.BAS", 0, 0xFF, basic([
        '10 LOADM"PART1"',
        "20 CLS:FOR I=0 TO 190 STEP 10:BOXF(0,I)-(319,I+9),(I/10) AND 7:NEXT",
        '30 LOCATE 12,12:PRINT"PATIENCE..."',
        '40 LOADM"PART2",,R'])) + \
        blocks_of("PART1.BIN", 2, 0, machine_code(part1, 0x6100)) + \
        blocks_of("PART2.BIN", 2, 0, machine_code(MARKER))
    images["padded.k7"] = (b"".join(b"\xDC" + each for each in draw), 'RUN"\\n', 90,
                           b"".join(draw))
    # "DCMOTO" before every block, and no leader after it; "DCMO5" in front of an image of blocks
    # of 254, 253 and 250 bytes, as the ROM saves them (16-byte leaders, no trailer)
    code = blocks_of("CODE.BIN", 2, 0, machine_code(MARKER), leader=0)
    images["dcmoto.k7"] = (b"".join(b"DCMOTO" + each for each in code), 'LOADM"",,R\\n', 30,
                           b"".join(blocks_of("CODE.BIN", 2, 0, machine_code(MARKER), leader=10)))
    data = bytes(rng.randrange(256) for _ in range(1200))
    rom_save = b"".join(blocks_of("SUM.BIN", 2, 0, machine_code(summing_code(data)),
                                  sizes=(254, 253, 250, 254)))
    images["dcmo5.k7"] = (b"DCMO5" + rom_save, 'LOADM"",,R\\n', 60, rom_save)
    # headerless data blocks, read by a loader of its own with the ROM's routine
    payloads = [bytes(rng.randrange(256) for _ in range(n)) for n in (250, 254, 253, 40)]
    images["headerless.k7"] = (b"".join(blocks_of(
        "LDR.BIN", 2, 0, machine_code(loader(sum(b"".join(payloads)) & 0xFFFF)))) +
        b"".join(block(0x01, list(each)) for each in payloads) + block(0xFF, []),
        'LOADM"",,R\\n', 40)
    # another loader's blocks (its own sync, 55 3D, and castool's special blocks) before a file
    foreign = bytes([1] * 16 + [0x55, 0x3D]) + bytes(rng.randrange(256) for _ in range(300)) + \
        bytes([1] * 8 + [0x87, 0x4A]) + bytes(rng.randrange(256) for _ in range(40))
    prog = b"".join(blocks_of("PROG.BAS", 0, 0xFF, basic(["10 POKE &H7000,66"])))
    images["foreign.k7"] = (foreign + prog + bytes(16), 'RUN"\\n', 40)
    # a block of type 0x02 whose length byte covers a whole file: the ROM reads it as its length
    # byte says, so that the file inside (which leaves 67) is no file, and the one after it loads
    inside = b"".join(blocks_of("PROG.BAS", 0, 0xFF, basic(["10 POKE &H7000,67"])))
    cover = inside + bytes(254 - len(inside))
    images["cover.k7"] = (block(0x02, list(cover)) + prog, 'RUN"\\n', 40)
    # a loader whose own header (a 12-character name, its own type) and blocks carry the plain sum
    # of their payload for checksum: the ROM takes that header for no file
    own = [bytes(rng.randrange(256) for _ in range(n)) for n in (200, 254, 120)]
    images["plainsum.k7"] = (b"".join(blocks_of(
        "LDR.BIN", 2, 0, machine_code(loader(sum(b"".join(own)) & 0xFFFF, strict=False)))) +
        plain_block(0x00, list(b"GAMELOADER12R\x00\xff")) +
        b"".join(plain_block(0x01, list(each)) for each in own) + plain_block(0xFF, []),
        'LOADM"",,R\\n', 40)
    # 40 KB of the loader's own bytes after a block, that the ROM's routine reads past to the next
    # block (none of them a leader byte)
    noise = bytes(rng.choice(range(2, 256)) for _ in range(40 * 1024))
    first, last = payloads[0], payloads[3]
    images["longdata.k7"] = (b"".join(blocks_of(
        "LDR.BIN", 2, 0, machine_code(loader(sum(first + last) & 0xFFFF)))) +
        block(0x01, list(first)) + noise + block(0x01, list(last)) + block(0xFF, []),
        'LOADM"",,R\\n', 330)
    # a block whose length byte runs into the next block, over its leader, its sync and its first
    # bytes; the loader reads it, then the blocks after the rest of the next one
    after = header("NEXT.BIN", 2, 0)
    eaten = 16 + 2 + 2 + 4  # its leader, sync, type, length byte and 4 bytes of its name
    over = bytearray(rng.choice(range(2, 256)) for _ in range(100)) + after[:eaten]
    over[99] = -(sum(over) - over[99] + after[eaten]) % 256  # the next byte is its checksum
    assert block(0x01, list(over))[-1] == after[eaten]
    images["overlap.k7"] = (b"".join(blocks_of(
        "LDR.BIN", 2, 0, machine_code(loader(sum(over + last) & 0xFFFF)))) +
        block(0x01, list(over))[:-1] + after[eaten:] + block(0x01, list(last)) + block(0xFF, []),
        'LOADM"",,R\\n', 40)
    # a block whose length byte runs over two later blocks' syncs (a header's and a data block's)
    # and ends among that data block's zeros: the rest of it (zeros, then its last bytes) follows
    # on the tape with no leader, and the loader reads on to the blocks after it
    inner = header("NEXT.BIN", 2, 0) + block(0x01, [0] * 200 + [0xFF, 0, 0, 0x60, 0])
    own = bytearray(rng.choice(range(2, 256)) for _ in range(60))
    over = own + inner[:254 - len(own)]
    rest = inner[254 - len(own):]
    over[0] = (over[0] - sum(over) - rest[0]) % 256  # the next byte is its checksum
    assert block(0x01, list(over))[-1] == rest[0] and rest[:20] == bytes(20)
    images["overruns.k7"] = (b"".join(blocks_of(
        "LDR.BIN", 2, 0, machine_code(loader(sum(over + last) & 0xFFFF)))) +
        block(0x01, list(over))[:-1] + rest + block(0x01, list(last)) + block(0xFF, []),
        'LOADM"",,R\\n', 40)
    # the same block with a checksum that does not hold, read by a loader that takes every block:
    # the ROM still reads it by its length, so the header and the data block inside it are its
    # bytes, no file
    over[0] = (over[0] + 1) % 256
    images["overrunsbad.k7"] = (b"".join(blocks_of(
        "LDR.BIN", 2, 0, machine_code(loader(sum(over + last) & 0xFFFF, strict=False)))) +
        block(0x01, list(over))[:-1] + rest + block(0x01, list(last)) + block(0xFF, []),
        'LOADM"",,R\\n', 40)
    for name, (image, command, limit, *tape) in images.items():
        with open(name, "wb") as out:
            out.write(image)
        with open(name + ".tape", "wb") as out:
            out.write(tape[0] if tape else image)
        print(name, command, limit)


if __name__ == "__main__":
    main()
