#!/usr/bin/env python3
"""Builds a small 64-bit Windows Installer package for tests, with wixl (Debian msitools).

The package installs its files under INSTALLDIR (by default "ProgramFiles64Folder\\<dir-name>";
msiexec honours INSTALLDIR=... on its command line) and optionally writes registry values in the
64-bit view. Every component is marked Win64="yes", as Wine needs for 64-bit registry values.
Nothing is upgraded or removed by the package itself: two packages sharing an upgrade code install
side by side and are both related products of that code.

Command line (each of --file, --text, --reg may be repeated):

  make_msi.py --out OUT.msi --product-code {GUID} --upgrade-code {GUID} --version 1.2.3
              [--name "Product name"] [--manufacturer NAME] [--dir-name FOLDER]
              [--file DEST=SOURCE]          copy the host file SOURCE to INSTALLDIR\\DEST
              [--text DEST=TEXT]            a file INSTALLDIR\\DEST holding TEXT
              [--component DEST={GUID}]     the component code of the file DEST (default: derived
                                            from the product code and DEST, stable between builds)
              [--reg 'HKLM\\Key\\Path' NAME VALUE]  a string value (root HKLM, HKCU, HKCR or HKU)
              [--wxs OUT.wxs]               also keep the generated source

DEST may contain backslashes or slashes for subfolders. Each file is the key path of its own
component, so MsiLocateComponentW of that component code returns the installed file's path.

From Python: import make_msi; make_msi.build(out=..., product_code=..., ...) with the same
parameters (files/texts as lists of (dest, source|text), components as a dict, regs as a list of
(key, name, value) tuples).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

_GUID = re.compile(r"^\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?$")


def _guid(text, what):
    if not _GUID.match(text):
        raise SystemExit(f"make_msi: {what} is not a GUID: {text}")
    return "{" + text.strip("{}").upper() + "}"


def _ident(prefix, text):
    # Directory, component and file ids: letters, digits, dots and underscores, at most 72 chars.
    return (prefix + re.sub(r"[^A-Za-z0-9_.]", "_", text))[:60] + "_" + uuid.uuid5(uuid.NAMESPACE_URL, text).hex[:8]


def _split_dest(dest):
    parts = [p for p in re.split(r"[\\/]+", dest) if p]
    if not parts or any(p in (".", "..") for p in parts):
        raise SystemExit(f"make_msi: bad destination: {dest}")
    return parts[:-1], parts[-1]


def build(out, product_code, upgrade_code, version, name="KTest Product", manufacturer="KTest",
          dir_name=None, files=(), texts=(), components=None, regs=(), wxs=None):
    product_code = _guid(product_code, "product code")
    upgrade_code = _guid(upgrade_code, "upgrade code")
    components = {k.replace("/", "\\"): _guid(v, "component code") for k, v in (components or {}).items()}
    dir_name = dir_name or ("KTest_" + product_code.strip("{}")[:8])
    workdir = tempfile.mkdtemp(prefix="make_msi_")

    entries = []  # (folders, file name, host source, dest key)
    # wixl takes only relative sources: every payload is staged in the work folder.
    for i, (dest, source) in enumerate(files):
        folders, fname = _split_dest(dest)
        staged = f"file{i}_{fname}"
        shutil.copyfile(source, os.path.join(workdir, staged))
        entries.append((folders, fname, staged, "\\".join(folders + [fname])))
    for i, (dest, text) in enumerate(texts):
        folders, fname = _split_dest(dest)
        staged = f"text{i}_{fname}"
        with open(os.path.join(workdir, staged), "w", encoding="utf-8") as f:
            f.write(text)
        entries.append((folders, fname, staged, "\\".join(folders + [fname])))

    # A tree of folders under INSTALLDIR, each holding its components.
    tree = {"dirs": {}, "comps": []}
    refs = []
    for folders, fname, source, key in entries:
        node = tree
        for d in folders:
            node = node["dirs"].setdefault(d, {"dirs": {}, "comps": []})
        cid = _ident("C_", product_code + key)
        guid = components.get(key) or "{" + str(uuid.uuid5(uuid.UUID(product_code.strip("{}")), key)).upper() + "}"
        node["comps"].append(
            f'<Component Id="{cid}" Guid="{guid}" Win64="yes">'
            f'<File Id="{_ident("F_", product_code + key)}" Name={quoteattr(fname)} '
            f'Source={quoteattr(source)} KeyPath="yes"/></Component>')
        refs.append(cid)
    for i, (key, vname, value) in enumerate(regs):
        root, _, sub = key.replace("/", "\\").partition("\\")
        if root not in ("HKLM", "HKCU", "HKCR", "HKU") or not sub:
            raise SystemExit(f"make_msi: registry key must start with HKLM, HKCU, HKCR or HKU: {key}")
        cid = _ident("R_", f"{product_code}{i}")
        guid = "{" + str(uuid.uuid5(uuid.UUID(product_code.strip("{}")), f"reg{i}:{key}\\{vname}")).upper() + "}"
        tree["comps"].append(
            f'<Component Id="{cid}" Guid="{guid}" Win64="yes">'
            f'<RegistryValue Root="{root}" Key={quoteattr(sub)} Name={quoteattr(vname)} '
            f'Value={quoteattr(value)} Type="string" KeyPath="yes"/></Component>')
        refs.append(cid)
    if not refs:
        raise SystemExit("make_msi: a package needs at least one file or registry value")

    def emit(node, path):
        xml = "".join(node["comps"])
        for d, child in node["dirs"].items():
            sub = path + "\\" + d
            xml += f'<Directory Id="{_ident("D_", product_code + sub)}" Name={quoteattr(d)}>{emit(child, sub)}</Directory>'
        return xml

    source = f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{product_code}" Name={quoteattr(name)} Language="1033" Version={quoteattr(version)}
           Manufacturer={quoteattr(manufacturer)} UpgradeCode="{upgrade_code}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="data.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name={quoteattr(dir_name)}>{emit(tree, "")}</Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1">{"".join(f'<ComponentRef Id="{r}"/>' for r in refs)}</Feature>
  </Product>
</Wix>
"""
    out = os.path.abspath(out)
    try:
        with open(os.path.join(workdir, "package.wxs"), "w", encoding="utf-8") as f:
            f.write(source)
        if wxs:
            shutil.copyfile(os.path.join(workdir, "package.wxs"), wxs)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run(["wixl", "-a", "x64", "-o", out, "package.wxs"], check=True, cwd=workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return out


def _pair(text):
    dest, sep, rest = text.partition("=")
    if not sep or not dest:
        raise argparse.ArgumentTypeError(f"expected DEST=VALUE: {text}")
    return dest, rest


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--out", required=True)
    p.add_argument("--product-code", required=True)
    p.add_argument("--upgrade-code", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--name", default="KTest Product")
    p.add_argument("--manufacturer", default="KTest")
    p.add_argument("--dir-name")
    p.add_argument("--file", type=_pair, action="append", default=[])
    p.add_argument("--text", type=_pair, action="append", default=[])
    p.add_argument("--component", type=_pair, action="append", default=[])
    p.add_argument("--reg", nargs=3, action="append", default=[], metavar=("KEY", "NAME", "VALUE"))
    p.add_argument("--wxs")
    a = p.parse_args(argv)
    build(out=a.out, product_code=a.product_code, upgrade_code=a.upgrade_code, version=a.version,
          name=a.name, manufacturer=a.manufacturer, dir_name=a.dir_name, files=a.file, texts=a.text,
          components=dict(a.component), regs=[tuple(r) for r in a.reg], wxs=a.wxs)


if __name__ == "__main__":
    main(sys.argv[1:])
