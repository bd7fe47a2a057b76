#!/bin/sh
# brelkom --list and MAME's castool read the same images and must find the same files, in order.
# The images are built here by hand from the K5 rules; each row of the table says which files both
# find, or, where the two differ on purpose, what each finds and why. Usage:
# castool_agreement_test.sh COMMAND..., where COMMAND... runs brelkom (through an emulator, for a
# cross build). Exit 77 (skipped) without castool or python3.
set -eu
command -v castool > /dev/null || { echo "castool not installed (package mame-tools)"; exit 1; }
command -v python3 > /dev/null || { echo "python3 not installed (package python3)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The images, each in a file of its name. A block: leader 0x01 x N, sync 0x3C 0x5A, type,
# payload length + 2 (modulo 256), payload, the checksum that brings the payload's sum to 0
# modulo 256.
python3 - << 'EOF'
def block(kind, payload, leader=64, checksum_error=0):
    checksum = (-sum(payload) + checksum_error) % 256
    return bytes([1] * leader + [0x3C, 0x5A, kind, (len(payload) + 2) % 256]) + bytes(payload) + \
        bytes([checksum])


def header(name, leader=64, file_type=0, mode=0):
    part, ext = name.split(".")
    flag = 0 if mode == 0 else 0xFF
    return block(0x00, list(f"{part:8}{ext:3}".encode()) + [file_type, mode, flag], leader)


def file(name, data=b"10 END\r", leader=64, header_leader=None):
    header_leader = leader if header_leader is None else header_leader
    blocks = header(name, header_leader)
    for at in range(0, len(data) + 1, 253):
        blocks += block(0x01, list(data[at:at + 253]), leader)
    return blocks + block(0xFF, [], leader)


def rom_save(name, data):
    """As the MO5 ROM saves: 16-byte leaders, 254-byte data blocks (length byte 0), no trailer."""
    blocks = header(name, 16)
    for at in range(0, len(data), 254):
        blocks += block(0x01, list(data[at:at + 254]), 16)
    return blocks + block(0xFF, [], 16)


trailer = bytes(16)
length_one = bytes([0x01, 0x3C, 0x5A, 0x01, 0x01])  # a data block cut to its type
long_data = bytes((i * 7) % 256 for i in range(600))
images = {
    "plain": file("PROG.BAS") + trailer,
    "leaderless_header_at_the_start": file("PROG.BAS", header_leader=0) + trailer,
    "leaderless_after_dcmoto": b"DCMOTO" + file("PROG.BAS", header_leader=0) + trailer,
    "dcmoto_zeros_short_leaders": b"DCMOTO" + bytes(10) + file("PROG.BAS", leader=16),
    "leaderless_blocks_one_after_the_other": file("AAA.BAS", leader=0) + file("BBB.BIN", leader=0),
    "blocks_of_254_bytes": rom_save("JEU.BIN", long_data) + rom_save("SUITE.BIN", long_data[:254]),
    "several_files": file("LOADER.BAS") + file("PART1.BIN") + file("PART2.BIN") + trailer,
    "cat_of_three_images": b"".join(file(f"P{i}.BAS") + trailer for i in range(1, 4)),
    "cat_of_fourteen_images": b"".join(file(f"P{i}.BAS") + trailer for i in range(1, 15)),
    "length_byte_1_between_files": file("AAA.BAS") + length_one + file("BBB.BAS") + trailer,
    "length_byte_1_in_a_file": header("AAA.BAS") + length_one + block(0x01, [1, 2]) +
    block(0xFF, []) + file("BBB.BAS") + trailer,
    "length_byte_1_then_leaderless": file("AAA.BAS") + length_one +
    file("BBB.BAS", header_leader=0) + trailer,
    "length_byte_1_header": file("AAA.BAS") + bytes([0x01, 0x3C, 0x5A, 0x00, 0x01]) +
    file("BBB.BAS") + trailer,
    "bad_checksum": header("PROG.BAS") + block(0x01, [1, 2, 3], checksum_error=1) +
    block(0xFF, []) + trailer,
    "leaderless_after_a_zero": file("AAA.BAS") + bytes(1) + file("BBB.BAS", header_leader=0) +
    trailer,
    "one_leader_byte_after_a_zero": bytes(1) + file("PROG.BAS", header_leader=1) + trailer,
    "dcmo5_in_front": b"DCMO5" + file("PROG.BAS", header_leader=0) + trailer,
    "dcmo6_in_front": b"DCMO6" + file("PROG.BAS", leader=16) + trailer,
    "dcmoto_in_the_middle": file("AAA.BAS") + b"DCMOTO" + file("BBB.BAS", header_leader=0) +
    trailer,
    "padding_before_each_leader": b"".join(b"\xDC" + block(0x01, [i]) if i else b"\xDC" + header(
        "PROG.BAS") for i in range(3)) + b"\xDC" + block(0xFF, []),
    "another_loader_before_a_file": bytes([1] * 16 + [0x55, 0x3D]) + bytes(range(200)) +
    file("PROG.BAS") + trailer,
    "headerless_blocks_before_a_file": block(0x01, [1, 2, 3]) + block(0xFF, []) +
    file("PROG.BAS") + trailer,
    # the negative control: its row names a file the image does not hold, and must not agree
    "control_renamed": file("PRIG.BAS") + trailer,
}
for name, image in images.items():
    with open(f"{name}.k5", "wb") as out:
        out.write(image)
EOF

# the files of brelkom's listing LOG, whose lines end in CR LF on Windows
listedFiles() {
  tr -d '\r' < "$1" | sed -n 's/^\([^ ]*\): .* octets* en [0-9]* blocs* de donnees$/\1/p'
}
# castool's file names as brelkom prints them, the padding before the dot and at the end dropped;
# "" for a file of no name
castoolFiles() {
  castool convert mo5 "$1" "$1.wav" > castool.log 2>&1
  sed -n 's/^mo5_k5_load: file "\([^"]*\)" type=.*/\1/p' castool.log |
    sed 's/ *\./\./; s/ *$//; s/^$/""/'
}
# the words of $1 one a line, as both lists are compared
lines() { printf '%s\n' $1 | sed '/^$/d'; }

failures=0
# Each row: IMAGE | STATUS | FILES | CASTOOL'S FILES: brelkom --list finds FILES, in order, with
# status STATUS (0 sound, 1 damaged); castool finds CASTOOL'S FILES, or the same FILES where the
# column is "=". A row whose image starts with "control_" must not agree. The comment above a row
# whose castool column differs says why.
while IFS='|' read image status mine theirs; do
  image=$(echo $image) status=$(echo $status) theirs=$(echo $theirs)
  case $image in '' | '#'*) continue ;; esac
  mine=$(lines "$mine")
  [ "$theirs" = "=" ] && theirs=$mine || theirs=$(lines "$theirs")
  listed=0
  "$@" --list "$image.k5" > list.log || listed=$?
  got=$(listedFiles list.log)
  found=$(castoolFiles "$image.k5")
  if [ "$got" = "$mine" ] && [ "$listed" -eq "$status" ] && [ "$found" = "$theirs" ]; then
    result=ok
  else
    result=mismatch
  fi
  case $image in
    control_*) expected=mismatch ;;
    *) expected=ok ;;
  esac
  if [ "$result" = "$expected" ]; then
    echo "ok    $image: brelkom [$(echo $got)] $listed, castool [$(echo $found)] ($result)"
  else
    echo "FAIL  $image: brelkom [$(echo $got)] $listed, castool [$(echo $found)]," \
      "expected [$(echo $mine)] $status, castool [$(echo $theirs)]"
    cat list.log
    failures=$((failures + 1))
  fi
done << 'TABLE'
plain | 0 | PROG.BAS | =
leaderless_header_at_the_start | 0 | PROG.BAS | =
leaderless_after_dcmoto | 0 | PROG.BAS | =
dcmoto_zeros_short_leaders | 0 | PROG.BAS | =
leaderless_blocks_one_after_the_other | 0 | AAA.BAS BBB.BIN | =
blocks_of_254_bytes | 0 | JEU.BIN SUITE.BIN | =
several_files | 0 | LOADER.BAS PART1.BIN PART2.BIN | =
cat_of_three_images | 0 | P1.BAS P2.BAS P3.BAS | =
# a block of length byte 1 outside the files is noted, no damage; in a file it is damage
length_byte_1_between_files | 0 | AAA.BAS BBB.BAS | =
length_byte_1_in_a_file | 1 | AAA.BAS BBB.BAS | =
length_byte_1_then_leaderless | 0 | AAA.BAS BBB.BAS | =
# the leaderless header after a zero is no block: its bytes, and the blocks after it, are noted
leaderless_after_a_zero | 0 | AAA.BAS | =
# castool's log names no more than 10 files of a tape; MAME's MO5 loads and runs the 14th
# (LOADM"P14",,R), and --list lists all 14
cat_of_fourteen_images | 0 | P1.BAS P2.BAS P3.BAS P4.BAS P5.BAS P6.BAS P7.BAS P8.BAS P9.BAS \
  P10.BAS P11.BAS P12.BAS P13.BAS P14.BAS \
  | P1.BAS P2.BAS P3.BAS P4.BAS P5.BAS P6.BAS P7.BAS P8.BAS P9.BAS P10.BAS
# castool accepts a bad checksum without a word; the MO5 refuses the block (error 53), and
# --list reports it: the same file, status 1
bad_checksum | 1 | PROG.BAS | =
# castool takes a header block of length byte 1 for a file of no name; --list calls it damage,
# the file it starts being lost
length_byte_1_header | 1 | AAA.BAS BBB.BAS | AAA.BAS "" BBB.BAS
# castool finds no block after other bytes and fewer than 7 leader bytes; MAME's MO5 loads this
# header block, found after a single one
one_leader_byte_after_a_zero | 0 | PROG.BAS |
dcmo5_in_front | 0 | PROG.BAS | =
dcmo6_in_front | 0 | PROG.BAS | =
# castool finds no leaderless block after a DCMOTO in the middle of an image; MAME's MO5 loads
# one (the emulator test's dcmoto.k7)
dcmoto_in_the_middle | 0 | AAA.BAS BBB.BAS | AAA.BAS
padding_before_each_leader | 0 | PROG.BAS | =
another_loader_before_a_file | 0 | PROG.BAS | =
# what stands outside the files is noted, no damage
headerless_blocks_before_a_file | 0 | PROG.BAS | =
control_renamed | 0 | PROG.BAS | =
TABLE
exit $((failures > 0))
