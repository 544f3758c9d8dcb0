#!/usr/bin/env python3
"""Writes the seed corpus of the update-file fuzzer: a few small valid files and the usual ways
of damaging one. Run from anywhere; the files go to fuzz/corpus/update_file/."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "update_file")


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def update_file(version=b"105", payloads=None, sends=None, lengths=None, crcs=None, marker=b"VLX-KT40 "):
    payloads = payloads or [b""] * 8
    out = bytearray(36)
    out[0:20] = b"VLX-KT40 UPDATE FILE"
    out[20:23] = version
    for k in range(8):
        header = bytearray(36)
        header[0:9] = marker
        header[15] = ord("Y") if sends is None or sends[k] else ord("N")
        header[20:24] = b"%04X" % (k + 1)
        length = len(payloads[k]) if lengths is None or lengths[k] is None else lengths[k]
        header[32:36] = struct.pack("<i", length)
        crc = crc16(payloads[k]) if crcs is None or crcs[k] is None else crcs[k]
        out += header + payloads[k] + struct.pack("<H", crc)
    return bytes(out)


def firmware(length, seed):
    value, data = seed, bytearray()
    for _ in range(length):
        value = (value * 1103515245 + 12345) & 0x7FFFFFFF
        data.append(value >> 16 & 0xFF)
    return bytes(data)


small = [firmware(n, k + 1) for k, n in enumerate([100, 0, 62, 63, 0, 1, 124, 7])]
seeds = {
    "valid_small.upd": update_file(payloads=small),
    "valid_empty_blocks_one_byte.upd": update_file(payloads=[b"\x00"] + [b""] * 7),
    "valid_some_not_sent.upd": update_file(payloads=small, sends=[True, False] * 4),
    "valid_version_ten_colon.upd": update_file(version=b"10:", payloads=small),
    "damaged_crc.upd": update_file(payloads=small, crcs=[0x1234] + [None] * 7),
    "damaged_length_too_long.upd": update_file(payloads=small, lengths=[None] * 3 + [0x7FFFFFFF] + [None] * 4),
    "damaged_length_negative.upd": update_file(payloads=small, lengths=[-1] + [None] * 7),
    "damaged_marker.upd": update_file(payloads=small, marker=b"VLX-KT39 "),
    "damaged_version.upd": update_file(version=b"0/0", payloads=small),
    "cut_in_last_block.upd": update_file(payloads=small)[:-40],
    "header_only.upd": update_file()[:36],
    "empty.upd": b"",
}

os.makedirs(HERE, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
