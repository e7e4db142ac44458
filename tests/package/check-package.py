#!/usr/bin/env python3
"""Checks a release package against its manifest.

  check-package.py zip ZIP MANIFEST BITS VERSION
      The zip holds exactly the manifest's files, in one folder named as the zip; every .exe,
      .spi and .sph is a PE file of the width's machine type with a version resource that names
      the product, the version and the file, and describes it; readme.txt is code page 932 text,
      the other .txt files ASCII, every line of each ending CR LF.
  check-package.py deb DEB MANIFEST MULTIARCH
      The Debian package holds exactly the manifest's files and links (folders aside).

A manifest names one file a line ('#' starts a comment); {plugin} stands for the plug-in suffix of
the width (spi, sph), {multiarch} for the Debian multiarch folder name."""
import os
import struct
import subprocess
import sys
import zipfile

MACHINES = {32: 0x14C, 64: 0x8664}
PLUGIN_SUFFIX = {32: "spi", 64: "sph"}
RT_VERSION = 16


def read_manifest(path, **fields):
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                names.append(line.format(**fields))
    return sorted(names)


def compare(kind, actual, expected):
    missing = sorted(set(expected) - set(actual))
    extra = sorted(set(actual) - set(expected))
    for name in missing:
        print(f"{kind}: missing {name}")
    for name in extra:
        print(f"{kind}: not in the manifest: {name}")
    return not missing and not extra


class PeError(Exception):
    pass


def pe_sections(data):
    if data[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    machine, count, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dirs = opt + (96 if magic == 0x10B else 112)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, dirs + 2 * 8)
    sections = []
    table = opt + opt_size
    for i in range(count):
        _, vsize, va, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        sections.append((va, max(vsize, raw_size), raw))
    return machine, magic, rsrc_rva, rsrc_size, sections


def rva_to_offset(rva, sections):
    for va, size, raw in sections:
        if va <= rva < va + size:
            return raw + rva - va
    raise PeError(f"RVA {rva:#x} lies in no section")


def version_resource(data):
    """The bytes of the first RT_VERSION resource, or None."""
    machine, magic, rsrc_rva, rsrc_size, sections = pe_sections(data)
    if not rsrc_rva:
        return None
    base = rva_to_offset(rsrc_rva, sections)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            yield name, target

    for name, target in entries(0):
        if name == RT_VERSION and target & 0x80000000:
            level = target & 0x7FFFFFFF
            for _, t2 in entries(level):
                for _, t3 in entries(t2 & 0x7FFFFFFF) if t2 & 0x80000000 else [(0, t2)]:
                    rva, size = struct.unpack_from("<II", data, base + t3)
                    start = rva_to_offset(rva, sections)
                    return data[start:start + size]
    return None


def parse_block(block, offset=0):
    """One VS_VERSIONINFO-style node: (key, value bytes, children, total length)."""
    length, value_length, kind = struct.unpack_from("<HHH", block, offset)
    end = offset + length
    p = offset + 6
    key_end = p
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[p:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = block[p:p + value_bytes]
    p = (p + value_bytes + 3) & ~3
    children = []
    while p < end:
        child = parse_block(block, p)
        children.append(child)
        p = (p + child[3] + 3) & ~3
    return key, value, children, length


def check_pe(name, data, bits, version):
    problems = []
    try:
        machine, magic, _, _, _ = pe_sections(data)
        if machine != MACHINES[bits]:
            problems.append(f"machine type {machine:#x}, not {MACHINES[bits]:#x} ({bits}-bit)")
        resource = version_resource(data)
    except (PeError, struct.error) as e:
        return [f"not a readable PE file: {e}"]
    if resource is None:
        return problems + ["no version resource"]
    key, fixed, children, _ = parse_block(resource)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        return problems + ["the version resource is malformed"]
    ms, ls = struct.unpack_from("<II", fixed, 8)
    numbers = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"
    if numbers != version or ls & 0xFFFF:
        problems.append(f"file version {numbers}.{ls & 0xFFFF}, not {version}.0")
    strings = {}
    for child in children:
        if child[0] == "StringFileInfo":
            for table in child[2]:
                for entry in table[2]:
                    strings[entry[0]] = entry[1].decode("utf-16-le").rstrip("\0")
    expected = {"ProductName": "Quillet", "FileVersion": version, "ProductVersion": version,
                "OriginalFilename": name}
    for field, value in expected.items():
        if strings.get(field) != value:
            problems.append(f"{field} is {strings.get(field)!r}, not {value!r}")
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")
    return problems


def check_text(name, data, encoding):
    try:
        text = data.decode(encoding)
    except UnicodeDecodeError as e:
        return [f"not {encoding} text: {e}"]
    problems = []
    lines = text.split("\r\n")
    if lines[-1] != "":
        problems.append("the last line does not end with CR LF")
    if any("\r" in line or "\n" in line for line in lines):
        problems.append("a line ends otherwise than CR LF")
    if name.lower().startswith("readme") and "ifjpeg" not in text:
        problems.append("does not say where ifjpeg goes")
    return problems


def check_zip(path, manifest, bits, version):
    bits = int(bits)
    top = os.path.basename(path)[:-len(".zip")] + "/"
    expected = read_manifest(manifest, plugin=PLUGIN_SUFFIX[bits])
    ok = True
    with zipfile.ZipFile(path) as z:
        infos = [i for i in z.infolist() if not i.is_dir()]
        outside = [i.filename for i in infos if not i.filename.startswith(top)]
        for name in outside:
            print(f"zip: {name} lies outside the folder {top}")
            ok = False
        names = [i.filename[len(top):] for i in infos if i.filename.startswith(top)]
        ok = compare("zip", names, expected) and ok
        for name in names:
            data = z.read(top + name)
            lower = name.lower()
            if lower.endswith((".exe", ".spi", ".sph", ".dll")):
                problems = check_pe(name, data, bits, version)
            elif lower == "readme.txt":
                problems = check_text(name, data, "cp932")
                if not problems and not any(ord(c) > 0x3000 for c in data.decode("cp932")):
                    problems.append("holds no Japanese text")
            elif lower.endswith(".txt"):
                problems = check_text(name, data, "ascii")
            else:
                problems = []
            for problem in problems:
                print(f"zip: {name}: {problem}")
                ok = False
    print(f"{path}: {len(names)} files as the manifest, checked" if ok else f"{path}: differs")
    return ok


def check_deb(path, manifest, multiarch):
    expected = read_manifest(manifest, multiarch=multiarch)
    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], check=True, capture_output=True).stdout
    import io
    import tarfile
    names = []
    with tarfile.open(fileobj=io.BytesIO(listing)) as tar:
        for member in tar.getmembers():
            if member.isdir():
                continue
            names.append(os.path.normpath(member.name))
    ok = compare("deb", names, expected)
    print(f"{path}: {len(names)} files as the manifest" if ok else f"{path}: differs")
    return ok


def main(argv):
    if len(argv) == 6 and argv[1] == "zip":
        return 0 if check_zip(*argv[2:]) else 1
    if len(argv) == 5 and argv[1] == "deb":
        return 0 if check_deb(*argv[2:]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
