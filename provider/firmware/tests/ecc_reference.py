#!/usr/bin/env python3
"""Reference vectors of the descriptor code, written from the construction of its columns:
every column, then the check value of random data blocks and of random descriptors; with
"seal DESCRIPTOR..." the check value of each given descriptor and its patch words."""
import random
import sys


def weight(v):
    return bin(v).count("1")


def skip(o, j):
    if o == 1:
        return 0 if 1 <= j <= 5 else 1
    return 5 if j == 0 else (1 if j in (1, 2) else 0)


def columns():
    col = [None] * 502
    used = set()
    n = 0
    for g in range(64):
        if n >= 502:
            break
        h = g // 2
        if g <= 3 or g >= 60:
            h ^= 1
        if weight(g) % 2 == 0:
            h = 31 - h
        run = range(32 * h, 32 * h + 32)
        if g < 32:
            o, j = g % 2, 0
            s = skip(o, 0)
            for v in run:
                if j == 8:
                    break
                if weight(v) % 2 == 0:
                    continue
                if s > 0:
                    s -= 1
                    continue
                if weight(v) >= 3:
                    m = n ^ 1 if (o == 0 and j <= 1) else n
                    col[m] = v
                    used.add(v)
                    n += 1
                j += 1
                if j < 8:
                    s = skip(o, j)
        else:
            for v in reversed(run):
                if n < 502 and weight(v) % 2 == 1 and weight(v) >= 3 and v not in used:
                    col[n] = v
                    used.add(v)
                    n += 1
    return col


def check(col, words):
    c = 0
    for k in range(502):
        if words[k // 32] >> (k % 32) & 1:
            c ^= col[k]
    return c ^ 0x00C


def seal(col, args):
    """Check value of each descriptor given as "descriptor word word ..." (decimal)."""
    for arg in args:
        cpd, *patch = (int(w) for w in arg.split())
        length = cpd >> 8 & 0xF
        assert len(patch) == length
        print(check(col, patch + [cpd & 0xFFF] + [0] * (15 - length)))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "seal":
        seal(columns(), sys.argv[2:])
        return
    rnd = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    col = columns()
    assert sorted(col) == sorted(v for v in range(1024) if weight(v) % 2 == 1 and weight(v) >= 3)
    for k, v in enumerate(col):
        print("col", k, v)
    for _ in range(64):
        words = [rnd.getrandbits(32) for _ in range(15)] + [rnd.getrandbits(22)]
        print("block", " ".join(str(w) for w in words), check(col, words))
    for _ in range(64):
        length = rnd.randrange(16)
        cpd = rnd.getrandbits(32) & ~0xF00 | length << 8
        patch = [rnd.getrandbits(32) for _ in range(length)]
        data = patch + [cpd & 0xFFF] + [0] * (15 - length)
        print("cpd", cpd, " ".join(str(w) for w in patch), "|", check(col, data))


if __name__ == "__main__":
    main()
