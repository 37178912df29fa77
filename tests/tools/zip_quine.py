#!/usr/bin/env python3
"""Writes a ZIP whose one member, deflated, is the ZIP itself. The deflate stream is made of two
kinds of step of U bytes each: a stored block's header, which prints the bytes behind it, and a
copy of the last n bytes printed (a fixed-code block padded with empty blocks). They are laid
out so that what they print is the local header, the steps themselves and the central directory
in turn, and the CRC written in both headers is solved as the CRC of the file it is written in.
What was made is inflated and checked before it is written.

usage: zip_quine.py OUT MEMBER_NAME"""
import struct
import sys
import zlib

out, name = sys.argv[1], sys.argv[2].encode()
U = 20
# Lengths and distances of deflate's fixed codes: the base of each code and its extra bits.
LB = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258]
LX = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
DB = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
      6145, 8193, 12289, 16385, 24577]
DX = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13]


class Bits:
    def __init__(self):
        self.v, self.n = 0, 0

    def put(self, value, count):
        self.v |= value << self.n
        self.n += count

    def code(self, code, count):  # Huffman codes go most significant bit first
        self.put(int(format(code, "0%db" % count)[::-1], 2), count)

    def stored(self, final, size):
        self.put(final, 1)
        self.put(0, 2)
        self.n = (self.n + 7) // 8 * 8
        self.put(size, 16)
        self.put(size ^ 0xFFFF, 16)

    def empty_fixed(self):
        self.put(0, 1)
        self.put(1, 2)
        self.code(0, 7)

    def bytes(self):
        assert self.n % 8 == 0
        return self.v.to_bytes(self.n // 8, "little")


def lit(size):
    """Prints the size bytes behind it: empty stored blocks, then the one that holds them."""
    b = Bits()
    for _ in range(U // 5 - 1):
        b.stored(0, 0)
    b.stored(0, size)
    return b.bytes()


def band(table, value):
    return max(i for i, base in enumerate(table) if base <= value)


def rep(size, final=False):
    """Prints the last size bytes again: a copy in pieces of at most 258 bytes, then as many empty
    fixed blocks as bring it, with an empty stored block that ends it on a byte, to U bytes."""
    fewest = -(-size // 258)
    for k in range(fewest, fewest + 8):
        pieces = [size // k + (i < size % k) for i in range(k)]
        for fill in range(12):
            b = Bits()
            b.put(0, 1)
            b.put(1, 2)
            for length in pieces:
                i = band(LB, length)
                if 257 + i < 280:
                    b.code(1 + i, 7)
                else:
                    b.code(0xC0 + 257 + i - 280, 8)
                b.put(length - LB[i], LX[i])
                d = band(DB, size)
                b.code(d, 5)
                b.put(size - DB[d], DX[d])
            b.code(0, 7)
            for _ in range(fill):
                b.empty_fixed()
            b.stored(1 if final else 0, 0)
            if b.n == 8 * U:
                return b.bytes()
    raise SystemExit("no copy of %d bytes fits in %d" % (size, U))


p, s = 30 + len(name), 46 + len(name) + 22
csize = p + s + 30 * U
usize = p + csize + s


def zip_file(crc, when):
    P = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, when, 0x1C62, crc, csize, usize, len(name), 0) + name
    S = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, when, 0x1C62, crc, csize, usize, len(name), 0, 0,
                    0, 0, 0, 0) + name
    S += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 46 + len(name), p + csize, 0)
    u = U
    # The header and the first step, printed and printed again; steps that print the steps so far
    # twice over by copies of four; then the last step and the directory, printed and again.
    C = (lit(p + u) + P + lit(p + u) + rep(p + u)
         + lit(u) + rep(p + u)
         + lit(u) + lit(u)
         + lit(4 * u) + rep(p + u) + lit(u) + lit(u) + lit(4 * u) + rep(4 * u)
         + lit(4 * u) + rep(4 * u) + lit(4 * u) + rep(4 * u) + lit(4 * u) + rep(4 * u)
         + lit(4 * u) + rep(4 * u) + lit(0) + lit(0) + lit(s + u) + rep(4 * u)
         + lit(0) + lit(0)
         + lit(s + u) + rep(s + u, True) + S + rep(s + u, True))
    assert len(C) == csize
    return P + C + S


def own_crc(when):
    """The CRC of a file is affine in the CRC written in it (f(x) = f(0) + Mx over GF(2)), so the
    CRC that is its own solves (M + I)x = f(0); None when that has no single solution."""
    base = zlib.crc32(zip_file(0, when))
    cols = [zlib.crc32(zip_file(1 << i, when)) ^ base ^ (1 << i) for i in range(32)]
    rows = [(sum(((cols[i] >> r) & 1) << i for i in range(32)), (base >> r) & 1) for r in range(32)]
    solved = []
    for c in range(32):
        pivot = next((j for j in range(len(rows)) if (rows[j][0] >> c) & 1), None)
        if pivot is None:
            return None
        pa, pb = rows.pop(pivot)
        rows = [(a ^ pa, b ^ pb) if (a >> c) & 1 else (a, b) for a, b in rows]
        solved = [(a ^ pa, b ^ pb) if (a >> c) & 1 else (a, b) for a, b in solved] + [(pa, pb)]
    return sum(b << (a.bit_length() - 1) for a, b in solved)


for when in range(0x6000, 0x7000):  # the member's DOS time, changed until the CRC has a solution
    crc = own_crc(when)
    if crc is None:
        continue
    data = zip_file(crc, when)
    assert zlib.crc32(data) == crc
    assert zlib.decompress(data[p:p + csize], -15) == data
    with open(out, "wb") as f:
        f.write(data)
    break
else:
    raise SystemExit("no CRC is its own")
