#!/usr/bin/env python3
"""Writes the pen-track fixtures of this folder, independently of the C++ writer.

Run from anywhere: python3 make_fixtures.py. The files are committed; rerun only
to change them.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u8(v): return struct.pack('>B', v)
def u24(v): return struct.pack('>I', v)[1:]
def u32(v): return struct.pack('>I', v & 0xFFFFFFFF)
def u64(v): return struct.pack('>Q', v)
def f32(v): return struct.pack('>f', v)
def nan32(): return bytes.fromhex('7FC00000')
def utf16(text): return text.encode('utf-16-le')


def atom(kind, payload):
    return u32(8 + len(payload)) + kind + payload


def full(kind, fields, version=1):
    return atom(kind, u8(version) + u24(0) + fields)


def ftyp(brand=b'kelm', brands=()):
    return atom(b'ftyp', brand + u32(1) + b''.join(brands))


def header_fields(zoom=f32(1.0), colour=0x00FFFFFF):
    return (u64(1700000000) + u64(1700000100) + u32(1) + u64(5000) + u32(800) + u32(600) + u32(1024) +
            u32(768) + u32(-150 & 0xFFFFFFFF) + u32(20) + zoom + u32(colour))


def stroke(start, cursor, points):
    body = u64(start) + u64(0) + u32(cursor) + u32(len(points))
    for p in points:
        body += b''.join(f32(v) if isinstance(v, float) else v for v in p)
    return full(b'zvpk', body)


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as out:
        out.write(data)


# A file with every kind of atom, an unknown atom inside the content and image
# bytes that are not a decodable image. Written back it gives the same bytes.
image_bytes = bytes([0xFF, 0xD8, 0xFF, 0xE0]) + bytes(range(40)) + bytes([0xFF, 0xD9])
rich = (
    ftyp(brands=[b'isom'])
    + atom(b'zvph', u8(1) + u24(0) + header_fields()
           + full(b'zvpp', utf16('C=4278190080;W=5;P=1'))
           + full(b'zvpi', u64(len(image_bytes)) + image_bytes + utf16('bg.jpg')))
    + atom(b'zvpc',
           full(b'zvpm', u64(1000) + u64(0) + u32(-5 & 0xFFFFFFFF) + u32(7))
           + full(b'zvpz', u64(1010) + u64(0) + f32(2.0))
           + full(b'zvpo', u64(1020) + u64(0) + utf16('W=9'))
           + stroke(1030, 1, [(1.0, 2.0, 0.5, 0.0, 0.0, 1030.0),
                              (3.0, 4.0, -1.0, 0.0, 0.0, 1046.0),
                              (5.0, 6.0, 1.0, 0.25, -0.25, 1062.0)])
           + atom(b'xtra', b'unknown payload')
           + stroke(2000, 2, [])
           + full(b'zvpm', u64(2100) + u64(3) + u32(0) + u32(0), version=2)
           + stroke(2200, 1, [(7.0, 8.0, 0.75, 0.0, 0.0, 2200.0)]))
)
write('rich.zvpt', rich)

# Each container's first child reaches past the container's end. A reader that
# lets it read on and then seeks back reads the rest again at every level.
reread = b''.join(u32(16) + b'zvpc' for _ in range(80))
assert len(reread) == 640
write('reread-640.zvpt', reread)

# Twelve bytes whose size fields ask a careless reader for gigabytes.
write('size0-12.zvpt', u32(0) + b'zvpk' + u8(1) + u24(0))
write('size1-12.zvpt', u32(1) + b'zvpk' + u32(0))

# A stroke whose count claims four billion points but holds one.
write('count-huge.zvpt',
      ftyp() + full(b'zvph', header_fields())
      + atom(b'zvpc', stroke(1, 0, [(1.0, 1.0, 1.0, 0.0, 0.0, 1.0)])[:32] + u32(0xFFFFFFFF)
             + f32(1.0) * 6))

# Atoms declared shorter than their fields: the set-pen and image atoms keep
# what they hold (nothing), the 9-byte stroke atom cannot hold its version and
# stays unknown.
write('short-atoms.zvpt',
      ftyp() + full(b'zvph', header_fields())
      + atom(b'zvpc', u32(12) + b'zvpo' + u8(1) + u24(0) + u32(12) + b'zvpi' + u8(1) + u24(0)
             + u32(9) + b'zvpk' + u8(1)))

# Values no view can draw: a NaN zoom in the header and in a zoom atom, and a
# stroke with a NaN and an infinite coordinate between two good points.
inf = bytes.fromhex('7F800000')
write('nan-values.zvpt',
      ftyp() + full(b'zvph', header_fields(zoom=nan32()))
      + atom(b'zvpc',
             full(b'zvpz', u64(5) + u64(0) + nan32())
             + stroke(6, 0, [(1.0, 1.0, 1.0, 0.0, 0.0, 6.0),
                             (nan32(), f32(1.0), f32(1.0), f32(0.0), f32(0.0), f32(7.0)),
                             (f32(1.0), inf, f32(1.0), f32(0.0), f32(0.0), f32(8.0)),
                             (2.0, 2.0, 1.0, 0.0, 0.0, -5.0)])))

# A header atom of 71 bytes: every field but the background colour.
write('short-header-71.zvpt',
      ftyp() + full(b'zvph', header_fields()[:59]) + atom(b'zvpc', b''))

# The file type of another format.
write('other-brand.zvpt', ftyp(b'mp42') + full(b'zvph', header_fields()) + atom(b'zvpc', b''))

# Seeds for the loading fuzzer: the fixtures above and an empty drawing.
CORPUS = os.path.join(HERE, '..', '..', '..', 'fuzz', 'trackfile', 'corpus')
os.makedirs(CORPUS, exist_ok=True)
empty = ftyp() + full(b'zvph', bytes(60)) + atom(b'zvpc', b'')
assert len(empty) == 96
with open(os.path.join(CORPUS, 'empty-96.zvpt'), 'wb') as out:
    out.write(empty)
# Near the fuzzer's largest input: one stroke of 43,000 points.
with open(os.path.join(CORPUS, 'long-stroke-1mb.zvpt'), 'wb') as out:
    out.write(ftyp() + full(b'zvph', header_fields())
              + atom(b'zvpc', stroke(1, 0, [(float(i % 1920), float(i // 1920), 0.5, 0.0, 0.0, float(i))
                                            for i in range(43000)])))
for name in sorted(os.listdir(HERE)):
    if name.endswith('.zvpt'):
        with open(os.path.join(HERE, name), 'rb') as src, open(os.path.join(CORPUS, name), 'wb') as dst:
            dst.write(src.read())
