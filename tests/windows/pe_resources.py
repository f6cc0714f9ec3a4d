#!/usr/bin/env python3
"""Prints what Windows reads from an executable's resources, one fact a line:

  version-fija FILE PRODUCT        the fixed file and product versions, a.b.c.d
  cadena LANG Key=Value            each string of the version resource
  manifiesto nivel LEVEL           requestedExecutionLevel's level
  manifiesto uiAccess VALUE
  manifiesto dpiAware VALUE
  manifiesto dpiAwareness VALUE
  manifiesto supportedOS ID        one line per ID
  icono ID SIZE...                 an icon group's images, by the size each
                                   image itself has, smallest first

Each element of the manifest is looked up under the namespace Windows reads
it in, so one in the wrong namespace (which Windows ignores) is not reported.
An icon image that its group names but that is missing, or whose size is not
the one its group entry gives, is reported as "roto".
Standard library only; exits 1 with a message when the file is no PE image.
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class PE:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no es un ejecutable MZ")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("sin cabecera PE")
        sections, opt_size = struct.unpack_from("<H12xH", data, pe + 6)
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        dirs = opt + {0x10B: 96, 0x20B: 112}[magic]
        self.rsrc_rva, self.rsrc_size = struct.unpack_from("<II", data, dirs + 2 * 8)
        self.sections = []
        table = opt + opt_size
        for i in range(sections):
            vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, table + i * 40 + 8)
            self.sections.append((va, max(vsize, rawsize), raw))
        if not self.rsrc_rva:
            raise ValueError("sin sección de recursos")

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"RVA {rva:#x} fuera de las secciones")

    def _entries(self, directory):
        """(id or name, is_directory, offset within the resource section)."""
        base = self.offset(self.rsrc_rva)
        named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", self.data, base + directory + 16 + i * 8)
            if key & 0x80000000:
                at = base + (key & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield key, bool(target & 0x80000000), target & 0x7FFFFFFF

    def resources(self):
        """{type: {name: {lang: bytes}}}"""
        base = self.offset(self.rsrc_rva)
        out = {}
        for rtype, _, names in self._entries(0):
            for name, _, langs in self._entries(names):
                for lang, _, leaf in self._entries(langs):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(rva)
                    out.setdefault(rtype, {}).setdefault(name, {})[lang] = self.data[at:at + size]
        return out


def align4(n):
    return (n + 3) & ~3


def version_block(data, at):
    """(key, value bytes, value length in words or bytes, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = align4(key_end + 2)
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_bytes]
    children = []
    child = align4(value_at + value_bytes)
    while child < end:
        block = version_block(data, child)
        children.append(block)
        child = align4(block[3])
    return key, value, children, end


def dotted(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def version_lines(blob):
    key, fixed, children, _ = version_block(blob, 0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        return ["version-fija rota"]
    signature, _, fms, fls, pms, pls = struct.unpack_from("<6I", fixed)
    if signature != 0xFEEF04BD:
        return ["version-fija rota"]
    lines = [f"version-fija {dotted(fms, fls)} {dotted(pms, pls)}"]
    for child_key, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for lang, _, strings, _ in tables:
            for name, value, _, _ in strings:
                text = value.decode("utf-16-le").split("\0")[0]
                lines.append(f"cadena {lang} {name}={text}")
    return lines


ASM1 = "urn:schemas-microsoft-com:asm.v1"
ASM3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WS2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"


def manifest_lines(blob):
    try:
        root = ET.fromstring(blob)
    except ET.ParseError as error:
        return [f"manifiesto ilegible {error}"]
    if root.tag != f"{{{ASM1}}}assembly":
        return ["manifiesto sin assembly"]
    lines = []
    level = root.find(f"{{{ASM3}}}trustInfo/{{{ASM3}}}security/{{{ASM3}}}requestedPrivileges/"
                      f"{{{ASM3}}}requestedExecutionLevel")
    if level is not None:
        lines.append(f"manifiesto nivel {level.get('level')}")
        lines.append(f"manifiesto uiAccess {level.get('uiAccess')}")
    settings = f"{{{ASM3}}}application/{{{ASM3}}}windowsSettings/"
    for tag, ns in (("dpiAware", WS2005), ("dpiAwareness", WS2016)):
        node = root.find(f"{settings}{{{ns}}}{tag}")
        if node is not None:
            lines.append(f"manifiesto {tag} {(node.text or '').strip()}")
    for node in root.findall(f"{{{COMPAT}}}compatibility/{{{COMPAT}}}application/{{{COMPAT}}}supportedOS"):
        lines.append(f"manifiesto supportedOS {node.get('Id')}")
    return lines


def image_size(image):
    """The square size an icon image holds: a PNG's or a DIB's (its height
    counts the mask too)."""
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        width, height = struct.unpack_from(">II", image, 16)
        return width if width == height else None
    if len(image) >= 12 and struct.unpack_from("<I", image)[0] >= 40:
        width, height = struct.unpack_from("<ii", image, 4)
        return width if height == 2 * width else None
    return None


def icon_lines(resources):
    lines = []
    images = resources.get(RT_ICON, {})
    for group_id, langs in resources.get(RT_GROUP_ICON, {}).items():
        for blob in langs.values():
            _, kind, count = struct.unpack_from("<HHH", blob)
            sizes = []
            for i in range(count):
                width, height, _, _, _, _, _, image_id = struct.unpack_from("<BBBBHHIH", blob, 6 + i * 14)
                stated = width or 256
                image = next(iter(images.get(image_id, {}).values()), b"")
                actual = image_size(image)
                sizes.append(actual if kind == 1 and actual == stated == (height or 256) else "roto")
            ordered = sorted(s for s in sizes if s != "roto") + [s for s in sizes if s == "roto"]
            lines.append(f"icono {group_id} " + " ".join(map(str, ordered)))
    return lines


def main(path):
    with open(path, "rb") as f:
        pe = PE(f.read())
    resources = pe.resources()
    lines = []
    for blob in resources.get(RT_VERSION, {}).get(1, {}).values():
        lines += version_lines(blob)
    for blob in resources.get(RT_MANIFEST, {}).get(1, {}).values():
        lines += manifest_lines(blob)
    lines += icon_lines(resources)
    print("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("uso: pe_resources.py EJECUTABLE")
    try:
        main(sys.argv[1])
    except (OSError, ValueError, KeyError, struct.error) as error:
        sys.exit(f"pe_resources: {error}")
