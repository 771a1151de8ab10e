"""Reads a binary PPM (P6) as the screenshot checks need it: width, height and 8-bit RGB bytes."""


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # "P6", width, height, maxval, each after white space and comments, then RGB samples.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6":
        raise SystemExit("not a binary PPM: " + path)
    width, height = int(fields[1]), int(fields[2])
    raw = data[pos + 1:]
    # xwdtopnm writes 16 bits a sample (big-endian) when the screen holds windows of several
    # visuals; the high byte is the 8-bit value.
    if int(fields[3]) > 255:
        raw = raw[0::2]
    return width, height, raw[:width * height * 3]
