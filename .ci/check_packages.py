#!/usr/bin/env python3
"""Fails when the build needs a package that build-packages.txt does not bring.

Every find_package, pkg_check_modules, find_library and find_path of the
program's own CMake files (tests, benchmarks and fuzz targets are built by CI
only) is resolved to the file it finds on this machine, dpkg names the package
that owns the file, and that package must be listed or be pulled in by a
listed one (apt installs what a package depends on)."""
import glob, os, re, subprocess, sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = ("tests", "bench", "fuzz", ".git")
BUILTIN = {"JPEG": "jpeglib.h", "PNG": "png.h", "ZLIB": "zlib.h"}  # CMake's own find modules


def listed_packages():
    text = open(os.path.join(root, "build-packages.txt")).read()
    return {w for line in text.splitlines() for w in line.split("#")[0].split()}


def cmake_files():
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if not (d == root and (x in SKIP or x.startswith("build")))]
        for f in files:
            if f == "CMakeLists.txt" or f.endswith(".cmake"):
                yield os.path.join(d, f)


def first(pattern_list):
    for p in pattern_list:
        hits = sorted(glob.glob(p, recursive=True))
        if hits:
            return hits[0]
    return None


def needs():
    """(what, file found or None) for every requirement of the build."""
    out = []
    for path in cmake_files():
        text = re.sub(r"#.*", "", open(path).read())
        for m in re.finditer(r"\b(find_package|pkg_check_modules|pkg_search_module|find_library|find_path)\s*\(([^)]*)\)", text):
            kind, args = m.group(1), m.group(2).split()
            if kind == "find_package":
                name = args[0]
                if name == "PkgConfig":
                    out.append((name, "/usr/bin/pkg-config"))
                elif name in BUILTIN:
                    out.append((name, first(["/usr/include/" + BUILTIN[name], "/usr/include/*/" + BUILTIN[name]])))
                elif "COMPONENTS" in args:
                    for comp in args[args.index("COMPONENTS") + 1:]:
                        out.append((name + comp, first([f"/usr/lib/*/cmake/{name}{comp}/{name}{comp}Config.cmake"])))
                else:
                    out.append((name, first([f"/usr/lib/*/cmake/{name}/{name}Config.cmake",
                                             f"/usr/lib/*/cmake/{name}/{name.lower()}-config.cmake",
                                             f"/usr/share/cmake/{name}/{name}Config.cmake"])))
            elif kind in ("pkg_check_modules", "pkg_search_module"):
                mods = [a for a in args[1:] if a not in ("REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH")]
                for mod in mods:
                    r = subprocess.run(["pkg-config", "--path", mod], capture_output=True, text=True)
                    out.append((mod, r.stdout.strip() or None))
            elif kind == "find_library":
                name = args[1]
                out.append(("lib" + name, first([f"/usr/lib/*/lib{name}.so", f"/usr/lib/lib{name}.so"])))
            elif kind == "find_path":
                name = args[1]
                out.append((name, first([f"/usr/include/{name}", f"/usr/include/*/{name}"])))
    return out


def owner(path):
    real = os.path.realpath(path)
    for p in (path, real, real.replace("/usr/lib/", "/lib/"), path.replace("/usr/", "/")):
        r = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
        if r.returncode == 0:
            return {x.strip().split(":")[0] for x in r.stdout.split(":", 1)[0].split(",")}
    return set()


def closure(names):
    """The listed packages with everything they depend on, as installed here."""
    r = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${Pre-Depends}, ${Depends}\t${Provides}\n"],
                       capture_output=True, text=True)
    deps, provided_by = {}, {}
    for line in r.stdout.splitlines():
        pkg, dep, prov = (line.split("\t") + ["", ""])[:3]
        deps[pkg] = [re.split(r"[\s(:]", alt.strip())[0] for d in dep.split(",") for alt in d.split("|")[:1] if alt.strip()]
        for p in prov.split(","):
            if p.strip():
                provided_by.setdefault(re.split(r"[\s(:]", p.strip())[0], []).append(pkg)
    seen, todo = set(), list(names)
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        todo += deps.get(p, []) + provided_by.get(p, [])
    return seen


def main():
    have = closure(listed_packages())
    bad = 0
    for what, path in needs():
        if not path:
            print(f"check_packages: {what}: not found on this machine", file=sys.stderr)
            bad += 1
            continue
        pkgs = owner(path)
        if not pkgs:
            print(f"check_packages: {what}: no package owns {path}", file=sys.stderr)
            bad += 1
        elif not pkgs & have:
            print(f"check_packages: {what} ({path}, package {' '.join(sorted(pkgs))}) is missing from build-packages.txt", file=sys.stderr)
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
