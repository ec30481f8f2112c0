#!/usr/bin/env bash
# The Debian package, made by CPack from the build folder, unpacked into a scratch folder (never
# into the system): the program runs from there, the desktop's files are where it looks for
# them and pass its validators, and the package depends on runtime packages only.
# `cmake --install` into a prefix must give the same files.
#
#   package_check.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

for tool in cpack dpkg-deb desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
debs=("$work"/out/skarvel_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single skarvel package"; exit 1; }
deb=${debs[0]}
echo "ok: package $(basename "$deb")"

# Declared dependencies: the Qt and unpacking runtimes it needs, nothing a build needs.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libxxhash0 zlib1g liblzma5 libzstd1 libbz2-1.0; do
    [[ ", $depends" == *", $needed"* ]] || fail "Depends lacks $needed: $depends"
done
for entry in ${depends//,/ }; do
    [[ $entry == "("* || $entry == *")" || $entry == "|" ]] && continue # versions, alternatives
    case $entry in
    *-dev | *-dev-tools | cmake | ninja-build | g++* | gcc* | clang* | libgtest* | pkg-config | dpkg-dev)
        fail "Depends names a build-only package ($entry): $depends" ;;
    esac
done
[ "$(dpkg-deb -f "$deb" Package)" = skarvel ] || fail "the package is not called skarvel"
echo "ok: Depends: $depends"

# The files of a prefix, as the desktop expects them.
check_prefix() {
    local what=$1 p=$2
    local desktop=$p/share/applications/skarvel.desktop
    local metainfo=$p/share/metainfo/org.example.skarvel.metainfo.xml
    for f in bin/skarvel share/applications/skarvel.desktop share/icons/hicolor/scalable/apps/skarvel.svg \
        share/metainfo/org.example.skarvel.metainfo.xml share/man/man1/skarvel.1.gz share/doc/skarvel/copyright; do
        [ -f "$p/$f" ] || fail "$what: no $f"
    done
    [ -x "$p/bin/skarvel" ] || fail "$what: bin/skarvel is not executable"
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$p/bin/skarvel" --version) ||
        fail "$what: skarvel --version failed"
    [[ $version =~ ^skarvel\ [0-9]+\.[0-9]+ ]] || fail "$what: skarvel --version printed \"$version\""
    desktop-file-validate "$desktop" || fail "$what: desktop-file-validate"
    grep -qx 'Exec=skarvel %f' "$desktop" || fail "$what: the desktop entry does not start skarvel with a file"
    grep -qx 'Icon=skarvel' "$desktop" || fail "$what: the desktop entry's icon is not skarvel"
    grep -q '^MimeType=.*text/plain;' "$desktop" && grep -q '^MimeType=.*text/x-log;' "$desktop" ||
        fail "$what: the desktop entry's MimeType lacks text/plain or text/x-log"
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
        fail "$what: appstreamcli validate: $(cat "$work/appstream.log")"
    grep -q '<launchable type="desktop-id">skarvel.desktop</launchable>' "$metainfo" ||
        fail "$what: the metainfo does not launch skarvel.desktop"
    grep -q '<project_license>MIT</project_license>' "$metainfo" &&
        grep -q '<metadata_license>CC0-1.0</metadata_license>' "$metainfo" || fail "$what: metainfo licences"
    grep -q '<svg' "$p/share/icons/hicolor/scalable/apps/skarvel.svg" || fail "$what: the icon is no SVG"
    gzip -dc "$p/share/man/man1/skarvel.1.gz" | grep -q '^\.TH SKARVEL 1' || fail "$what: the man page"
    echo "ok: $what: files in place, skarvel --version says \"$version\", validators pass"
}

dpkg-deb -x "$deb" "$work/root"
check_prefix "package" "$work/root/usr"

# The copyright file is the MIT (Expat) licence of LICENSE, for the same holders.
copyright=$work/root/usr/share/doc/skarvel/copyright
licence=$(dirname "$0")/../LICENSE
grep -q '^License: Expat' "$copyright" || fail "copyright: no Expat licence"
grep -q 'The Skarvel developers' "$copyright" && grep -q 'The Skarvel developers' "$licence" ||
    fail "copyright and LICENSE must both name The Skarvel developers"
body_licence=$(sed -n '/^Permission/,$p' "$licence" | tr -s ' \n' ' ')
body_copyright=$(sed -n '/^ Permission/,$p' "$copyright" | sed 's/^ \.$//; s/^ //' | tr -s ' \n' ' ')
[ "$body_licence" = "$body_copyright" ] || fail "the copyright file's licence text differs from LICENSE"
echo "ok: copyright matches LICENSE"

cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install"
check_prefix "cmake --install" "$work/prefix"
exit "$failed"
