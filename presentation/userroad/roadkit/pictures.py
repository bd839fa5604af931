"""Pictures of the screen: XWD dumps read, written as PNG, and compared."""
import struct
import zlib


class Xwd:
    """An XWD dump of a 24/32-bit TrueColor screen or window."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        h = struct.unpack(">25I", data[:100])
        header_size, _, fmt, _, self.width, self.height = h[0:6]
        self.order = "little" if h[7] == 0 else "big"
        bpp, self.bpl = h[11], h[12]
        self.masks = h[14:17]
        if fmt != 2 or bpp not in (24, 32):
            raise ValueError(f"unexpected XWD format {fmt}/{bpp}")
        self.pix = data[header_size + 12 * h[19]:]
        self.shifts = [(m & -m).bit_length() - 1 for m in self.masks]
        self.step = bpp // 8

    def pixel(self, x, y):
        at = y * self.bpl + x * self.step
        v = int.from_bytes(self.pix[at:at + self.step], self.order)
        return tuple(((v & self.masks[i]) >> self.shifts[i]) & 0xFF for i in range(3))


def xwd_to_png(xwd, png):
    """An XWD dump of a 24/32-bit TrueColor screen as a PNG."""
    d = Xwd(xwd)
    width, height = d.width, d.height
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            row += bytes(d.pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 6)))
        f.write(chunk(b"IEND", b""))


def _box(points):
    """The box (x0, y0, x1, y1) around the points; None for none."""
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def ink_box(before, after, x0, y0, x1, y1):
    """The box of the pixels that changed between two pictures of a window within
    a box; None when none did."""
    return _box([(x, y) for y in range(max(0, y0), min(after.height, y1))
                 for x in range(max(0, x0), min(after.width, x1)) if before.pixel(x, y) != after.pixel(x, y)])


def changed_box(before, after):
    """The box of the pixels that differ between two pictures of one window; None
    when none do. Whole rows are compared first."""
    def row(d, y):
        return d.pix[y * after.bpl:y * after.bpl + after.width * after.step]
    return _box([(x, y) for y in range(min(before.height, after.height)) if row(before, y) != row(after, y)
                 for x in range(after.width) if before.pixel(x, y) != after.pixel(x, y)])


DARK = 80  # a pixel darker than this in every channel: a design's ink, not paper, grid or caption


def dark_pixels(shot, x0, y0, x1, y1):
    """The dark pixels of a box of a picture, as a set of positions."""
    return {(x, y) for y in range(max(0, y0), min(shot.height, y1)) for x in range(max(0, x0), min(shot.width, x1))
            if max(shot.pixel(x, y)) < DARK}
