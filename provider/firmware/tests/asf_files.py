#!/usr/bin/python3
"""Writes ASF/IPMI firmware files for the engine's tests, laid out from the file formats alone.

usage: asf_files.py DIR RECIPE...

Each RECIPE is one argument: a file name, then blank-separated key=value words (values hold no
blank; '_' in a text value stands for a blank). Numbers take Python's int(x, 0).

  NAME kind=asf   An ASF image file: the 52-byte header (signature "ASF" 0x1A, rev, cfgVersion,
                  codeType, device byte, media, 16-byte version text, offset and length of the
                  INIT, CPU A and CPU B images), then the three images.
      keys: sig=HEX8 rev cfg code device media version=TEXT cut=N (file cut to N bytes)
            pad=N (file padded with zeros to N bytes) init/cpua/cpub=N (header offset replaced)
            textoff=N (every image's text segment offset replaced)
  NAME kind=image One segmented image (FWIMG_HDR: magic 0x11 0x10 0x90 0x45, major, minor,
                  start address, five segments of file offset, SRAM address, length; little-endian).
      keys: text=TEXT magic=HEX8 jump=1 (the text behind a jump, as the ASF images carry it)
            textoff=N (text segment's file offset replaced)
  NAME kind=set   Three image files NAME-init.bin, NAME-cpua.bin, NAME-cpub.bin with one text.
      keys: text=TEXT, or table=4|5|6 with row=CHIP for the text that firmware needing that
            table version on that chip row carries; textb=TEXT replaces the CPU B file's text.
"""
import struct
import sys

MAGIC = bytes([0x11, 0x10, 0x90, 0x45])
HEADER = 76
START = 0x08000000

# Version texts of image sets, by chip row and the table version their firmware needs on it.
SET_TEXTS = {
    ("Q0xx", 6): "QARN ASF v6.01",     # major 6 on the Q0xx family
    ("Q846", 6): "IPMILITE v2.05",     # IPMI major 2
    ("Q128", 5): "QARN ASF v5.01",     # ASF major 5 on an ASIC of family 3
    ("Q846", 5): "QARN ASF v2.10",     # above 2.0
    ("Q846", 4): "QARN ASF v2.0",      # 1.x or 2.0
}
# Q213 shares Q846's rows.
SET_TEXTS.update({("Q213", table): SET_TEXTS[("Q846", table)] for table in (4, 5, 6)})


def text_value(v):
    return v.replace("_", " ")


def image(text, seed, jump=False, magic=MAGIC, textoff=None, data=True):
    """A segmented image: a text segment holding `text` and, unless `data` is off, a data segment
    0x100 bytes further up; the segments lie in the file right behind the header."""
    body = bytearray((seed + 3 * i) & 0xFF for i in range(0x80))
    raw = text.encode()[:31]
    if jump:
        # jump word, zero word, offset of the text (big-endian), then the text
        body[0:12] = bytes([0x0C, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x10])
        body[12:48] = bytes(36)
        body[16:16 + len(raw)] = raw
    else:
        body[0:32] = bytes(32)
        body[0:len(raw)] = raw
    segs = [(HEADER, START, len(body))]
    extra = b""
    if data:
        extra = bytes((0xA5 ^ i) & 0xFF for i in range(0x20))
        segs.append((HEADER + len(body), START + 0x100, len(extra)))
    if textoff is not None:
        segs[0] = (textoff, segs[0][1], segs[0][2])
    words = [1, 0, START]
    for k in range(5):
        words += list(segs[k]) if k < len(segs) else [0, 0, 0]
    return magic + struct.pack("<18I", *words) + bytes(body) + extra


def asf_file(kv):
    sig = bytes.fromhex(kv.get("sig", "4153461a"))
    version = text_value(kv.get("version", "ASF 2.11")).encode()[:16]
    textoff = int(kv["textoff"], 0) if "textoff" in kv else None
    images = [image(version.decode(), 0x10 * (i + 1), textoff=textoff) for i in range(3)]
    offsets, at = [], 52
    for img in images:
        offsets.append(at)
        at += len(img)
    for i, key in enumerate(("init", "cpua", "cpub")):
        if key in kv:
            offsets[i] = int(kv[key], 0)
    head = sig + struct.pack("<I", int(kv.get("rev", "0x0102"), 0))
    head += bytes([int(kv.get(k, d), 0) for k, d in (("cfg", "5"), ("code", "0"), ("device", "5"),
                                                       ("media", "3"))])
    head += version.ljust(16, b"\0")
    for off, img in zip(offsets, images):
        head += struct.pack("<II", off, len(img))
    assert len(head) == 52
    out = head + b"".join(images)
    if "cut" in kv:
        out = out[:int(kv["cut"], 0)]
    if "pad" in kv:
        out = out.ljust(int(kv["pad"], 0), b"\0")
    return {"": out}


def image_file(kv):
    magic = bytes.fromhex(kv["magic"]) if "magic" in kv else MAGIC
    textoff = int(kv["textoff"], 0) if "textoff" in kv else None
    return {"": image(text_value(kv.get("text", "QARN ASF v2.11")), 0x30, kv.get("jump") == "1", magic, textoff)}


def image_set(kv):
    if "text" in kv:
        text = text_value(kv["text"])
    else:
        text = SET_TEXTS[(kv["row"], int(kv["table"]))]
    texts = {"-init.bin": text, "-cpua.bin": text, "-cpub.bin": text_value(kv.get("textb", text))}
    return {suffix: image(t, 0x40 + 0x10 * i, jump=(i == 0)) for i, (suffix, t) in enumerate(texts.items())}


KINDS = {"asf": asf_file, "image": image_file, "set": image_set}


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    for recipe in argv[2:]:
        words = recipe.split()
        name, kv = words[0], dict(w.split("=", 1) for w in words[1:])
        for suffix, data in KINDS[kv.pop("kind", "asf")](kv).items():
            with open(f"{out_dir}/{name}{suffix}", "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
