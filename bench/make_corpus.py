#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a C corpus in the style of kernel sources, with CR LF line ends.

    make_corpus.py SIZE_MB OUT

Files of tab-indented C: a licence line comment, a block comment at the top,
kernel-doc comments before most functions, short block comments inside them,
strings, hexadecimal constants. About a third of the bytes are comments, as in
a kernel driver tree. The same seed gives the same bytes.
"""
import random
import sys

WORDS = ("the device buffer queue lock state of and to for is in when with not this "
         "that from must be are each on request interrupt register driver memory "
         "page entry list count flags value return error timeout clock power").split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def function(rng, k):
    name = f"{rng.choice(WORDS)}_{rng.choice(WORDS)}_{k}"
    out = []
    if rng.random() < 0.7:
        out.append("/**")
        out.append(f" * {name}() - {words(rng, 6)}")
        for arg in range(rng.randint(1, 3)):
            out.append(f" * @arg{arg}: {words(rng, rng.randint(4, 9))}")
        out.append(" *")
        for _ in range(rng.randint(1, 4)):
            out.append(f" * {words(rng, rng.randint(8, 12))}")
        out.append(" *")
        out.append(f" * Return: 0 on success, or a negative error code.")
        out.append(" */")
    out.append(f"static int {name}(struct device *dev, unsigned long arg0, int arg1)")
    out.append("{")
    out.append("\tstruct priv *p = dev_get_drvdata(dev);")
    out.append("\tint ret = 0;")
    out.append("")
    for _ in range(rng.randint(3, 9)):
        r = rng.random()
        if r < 0.25:
            out.append(f"\t/* {words(rng, rng.randint(4, 10))} */")
        if r < 0.5:
            out.append(f"\tif (p->{rng.choice(WORDS)} & 0x{rng.randint(0, 0xffff):04x})")
            out.append(f"\t\tret = -{rng.choice(['EINVAL', 'EBUSY', 'EIO'])};")
        elif r < 0.7:
            out.append(f"\tdev_dbg(dev, \"{words(rng, 4)} %d\\n\", arg1);")
        else:
            out.append(f"\tp->{rng.choice(WORDS)} = arg0 + {rng.randint(0, 4096)};")
    out.append("\treturn ret;")
    out.append("}")
    out.append("")
    return out


def main():
    size = int(sys.argv[1]) * 1024 * 1024
    rng = random.Random(20261220)
    written = 0
    with open(sys.argv[2], "wb") as f:
        k = 0
        while written < size:
            lines = ["// SPDX-License-Identifier: GPL-2.0", "/*", f" * {words(rng, 10)}",
                     " *", f" * Copyright (C) the {rng.choice(WORDS)} authors", " */",
                     "#include <linux/device.h>", ""]
            for _ in range(20):
                lines += function(rng, k)
                k += 1
            data = ("\r\n".join(lines) + "\r\n").encode()
            f.write(data)
            written += len(data)
        f.truncate(size)


if __name__ == "__main__":
    main()
