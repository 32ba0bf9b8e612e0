#!/usr/bin/env python3
"""Writes a FILES.BBS of ENTRIES entries, each a file line and one
continuation line (2 * ENTRIES lines), in random name order, CR LF ends.

usage: gen_filesbbs.py OUTPUT [ENTRIES] [SEED]
"""
import random
import sys


def main():
    out = sys.argv[1]
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 500000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"
    exts = ["ZIP", "zip", "ARJ", "LZH", "RAR", "TXT", "EXE", "GIF", "MP3", "MOD"]
    words = ["utility", "game", "editor", "BBS", "door", "viewer", "archiver", "shareware",
             "update", "patch", "driver", "music", "picture", "FidoNet", "mailer", "tosser"]
    prefix = " " * 32
    with open(out, "wb") as f:
        chunk = []
        for i in range(entries):
            name = "".join(rng.choice(letters) for _ in range(rng.randint(1, 8)))
            name += "." + rng.choice(exts)
            field = name.ljust(12) + " "
            counter = "[%02d] " % rng.randint(0, 99)
            desc = " ".join(rng.choice(words) for _ in range(rng.randint(3, 7)))
            more = " ".join(rng.choice(words) for _ in range(rng.randint(2, 6)))
            chunk.append(field + counter + desc + " v" + str(i) + "\r\n")
            chunk.append(prefix + more + "\r\n")
            if len(chunk) >= 20000:
                f.write("".join(chunk).encode("latin-1"))
                chunk = []
        f.write("".join(chunk).encode("latin-1"))


if __name__ == "__main__":
    main()
