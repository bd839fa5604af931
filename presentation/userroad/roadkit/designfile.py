"""What a saved design file holds: its objects' kinds and the characters of its text."""
import struct

from .steps import Failed

TEXT_RECORD = bytes([18, 75, 0, 0, 0])  # a character: kind 18, 75 bytes


def object_kinds(path):
    """The kinds of the objects in a design file's object block: u8 2, u32 its length,
    records (u8 kind, u32 length with this head, ...), u8 254."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 48 or not data.startswith(b"CVF98"):
        raise Failed(f"{path} is no design file")
    at = struct.unpack("<8I", data[16:48])[5]
    if at == 0:
        return []
    if at + 5 > len(data) or data[at] != 2:
        raise Failed(f"{path}: bad object block")
    end = min(len(data), at + struct.unpack("<I", data[at + 1:at + 5])[0])
    kinds = []
    at += 5
    while at + 5 <= end and data[at] != 254:
        length = struct.unpack("<I", data[at + 1:at + 5])[0]
        if length < 5:
            raise Failed(f"{path}: bad record")
        kinds.append(data[at])
        at += length
    return kinds


def object_count(path):
    return len(object_kinds(path))


def text_records(data):
    """The offsets of the whole character records in a design file's bytes."""
    at = data.find(TEXT_RECORD)
    while at >= 0:
        if at + 75 <= len(data):
            yield at
        at = data.find(TEXT_RECORD, at + 1)


def latin_chars(path):
    """The single-byte characters (language 0) of the text in a design file."""
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for at in text_records(data):
        if data[at + 5] == 0:
            code = struct.unpack_from("<H", data, at + 27)[0]
            if 32 < code < 127:
                out.append(chr(code))
    return out


def gb_faces(path):
    """The characters of the GB slot (134) in a design file with the names of their
    faces: the record's font (u16 at +69) in its source's name list (40 bytes a
    name) of the document's font table; None for a font the table lacks."""
    with open(path, "rb") as f:
        data = f.read()
    lists = {}
    try:  # a file being written may end early
        table = struct.unpack_from("<I", data, 24)[0]  # directory entry 2
        size = struct.unpack_from("<I", data, table)[0]
        for k in range(size // 14):
            length, lang, kind, width, at = struct.unpack_from("<IBBII", data, table + 4 + 14 * k)
            if width:
                lists[(lang, kind)] = [data[at + i:at + i + width].split(b"\0")[0].decode("gbk", "replace")
                                       for i in range(0, length - width + 1, width)]
    except struct.error:
        pass
    out = []
    for at in text_records(data):
        if data[at + 5] == 134:
            code = struct.unpack_from("<H", data, at + 27)[0]
            font = struct.unpack_from("<H", data, at + 69)[0]
            names = lists.get((134, data[at + 6] & 0x0F), [])
            out.append((code, names[font] if font < len(names) and names[font] else None))
    return out


def gb_chars(path):
    """The double-byte codes of the characters of the GB slot (134) in a design file."""
    return [code for code, _ in gb_faces(path)]


def expect_gb_text(path, text):
    """The file holds the text's characters in the GB slot, each in a face of the slot."""
    gbk = text.encode("gbk")
    want = [struct.unpack(">H", gbk[i:i + 2])[0] for i in range(0, len(gbk), 2)]
    chars = gb_faces(path)
    codes = [c for c, _ in chars]
    found = next((i for i in range(len(codes)) if codes[i:i + len(want)] == want), None)
    if found is None:
        raise Failed(f"the saved file holds GB {' '.join(f'{c:04X}' for c in codes)}, not {text}")
    faces = {face for _, face in chars[found:found + len(want)]}
    if None in faces or len(faces) != 1:
        raise Failed(f"{text} is saved in the faces {faces}, not in one face of the GB slot")
