#!/usr/bin/env bash
# The installable packages: scripts/package builds them, then each is taken apart and checked as
# a user would meet it. The Debian package: its control fields, its contents, the CLI run from
# the unpacked tree, the menu entry and manual pages well-formed, and its file types recognising
# KEY, BIF, HAK, MOD and ERF files by content without claiming other files named .key or .mod
# (keys, tracker music), and the menu entry offered to open each of them. The Windows ZIP: the CLI
# and the window started under Wine from the unpacked folder. Reuses build/mingw-release (stage
# 50) and its Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb=dist/vellocar_${version}_amd64.deb
zip=dist/vellocar-$version-windows-x64.zip
tmp=$(mktemp -d)
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

failed=0
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
expect_eq() {  # what, actual, expected
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: got '$2', expected '$3'"; fi
}

# --- The Debian package ------------------------------------------------------------------------
[ -f "$deb" ] || { echo "FAIL: $deb was not built" >&2; exit 1; }
expect_eq "package name" "$(dpkg-deb -f "$deb" Package)" vellocar
expect_eq "package version" "$(dpkg-deb -f "$deb" Version)" "$version"
depends=$(dpkg-deb -f "$deb" Depends)
if [[ $depends == *libqt6widgets6* && $depends == *libc6* && $depends == *libpng16-16* ]]; then
  ok "dependencies from dpkg-shlibdeps ($depends)"
else
  fail "Depends lacks the Qt, C or PNG libraries: '$depends'"
fi

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in usr/bin/vellocar usr/bin/vellocar-cli usr/share/applications/vellocar.desktop \
         usr/share/icons/hicolor/256x256/apps/vellocar.png \
         usr/share/icons/hicolor/scalable/apps/vellocar.svg \
         usr/share/mime/packages/vellocar.xml \
         usr/share/man/man1/vellocar.1.gz usr/share/man/man1/vellocar-cli.1.gz; do
  if grep -qx "\./$f" <<<"$contents"; then ok "package holds /$f"; else fail "package lacks /$f"; fi
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
expect_eq "unpacked vellocar-cli --version" "$("$root/usr/bin/vellocar-cli" --version)" \
  "vellocar-cli $version"

if desktop-file-validate "$root/usr/share/applications/vellocar.desktop" | grep -q 'error:'; then
  fail "desktop entry: $(desktop-file-validate "$root/usr/share/applications/vellocar.desktop")"
else
  ok "desktop entry validates"
fi
for page in vellocar vellocar-cli; do
  # groff prints a warning for every malformed request; a clean page prints nothing.
  warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  expect_eq "manual page $page.1 renders without warnings" "$warnings" ""
  if zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "Vellocar $version"; then
    ok "manual page $page.1 carries the version"
  else
    fail "manual page $page.1 lacks 'Vellocar $version'"
  fi
done

# The file types, in a database built the way an install builds it: the system's definitions
# and this package's in one directory. (A copy under XDG_DATA_HOME would not do: Qt lets a
# user's own globs override the system's, which is not what the installed package meets.)
share=$tmp/share
mkdir -p "$share/mime/packages" "$tmp/home"
cp /usr/share/mime/packages/freedesktop.org.xml "$root/usr/share/mime/packages/vellocar.xml" \
   "$share/mime/packages/"
update-mime-database "$share/mime" 2>/dev/null
files=$tmp/files
mkdir -p "$files/src"
printf 'row\n' >"$files/src/appearance.2da"
"$root/usr/bin/vellocar-cli" --quiet pack "$files/src" "$files/mod.bif" "$files/mod.key"
{ printf 'KEY V2  '; head -c 56 /dev/zero; } >"$files/other-version.key"
printf -- '-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIA==\n-----END PRIVATE KEY-----\n' \
  >"$files/tls.key"
printf '\001\002\003\004binary, not a KEY' >"$files/binary.key"
cp "$files/mod.key" "$files/renamed.dat"
# An archive's type and version, then the rest of its 160-byte header.
for kind in HAK MOD ERF; do
  { printf '%s V1.0' "$kind"; head -c 152 /dev/zero; } >"$files/mine.${kind,,}"
done
{ printf 'MOD V1.1'; head -c 152 /dev/zero; } >"$files/other-version.mod"
cp "$files/mine.hak" "$files/renamed-hak.dat"
cp "$files/binary.key" "$files/binary.mod"
# A ProTracker module: its signature lies at byte 1080.
{ head -c 1080 /dev/zero; printf 'M.K.'; head -c 64 /dev/zero; } >"$files/tracker.mod"
# file, the type it must have ("!type": any type but this one)
while read -r file want; do
  got=$(XDG_DATA_HOME=$tmp/home XDG_DATA_DIRS=$share \
        gio info -a standard::content-type "$files/$file" | sed -n 's/.*content-type: //p')
  if [[ $want == !* ]]; then
    if [ "$got" != "${want#!}" ]; then ok "file type of $file: $got"
    else fail "file type of $file: claimed as $got"; fi
  else
    expect_eq "file type of $file" "$got" "$want"
  fi
done <<'EOF'
mod.key            application/x-nwn-key
mod.bif            application/x-nwn-bif
renamed.dat        application/x-nwn-key
other-version.key  !application/x-nwn-key
tls.key            !application/x-nwn-key
binary.key         !application/x-nwn-key
mine.hak           application/x-nwn-hak
mine.mod           application/x-nwn-mod
mine.erf           application/x-nwn-erf
renamed-hak.dat    application/x-nwn-hak
other-version.mod  !application/x-nwn-mod
tracker.mod        audio/x-mod
binary.mod         !application/x-nwn-mod
EOF

# "Open with": the menu entry offers the program for each of its file types, in the cache that an
# install's trigger builds (GIO lists only the entries whose program it finds on the PATH). A HAK,
# MOD or ERF opens in the resource browser.
mkdir -p "$share/applications"
cp "$root/usr/share/applications/vellocar.desktop" "$share/applications/"
update-desktop-database "$share/applications"
for type in key bif hak mod erf; do
  apps=$(PATH=$root/usr/bin:$PATH XDG_DATA_HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home XDG_DATA_DIRS=$share \
         gio mime "application/x-nwn-$type" 2>/dev/null | sed -n 's/^\t//p' | sort -u)
  expect_eq "Open with offers vellocar for application/x-nwn-$type" "$apps" vellocar.desktop
done

# --- The Windows ZIP ---------------------------------------------------------------------------
[ -f "$zip" ] || { echo "FAIL: $zip was not built" >&2; exit 1; }
(mkdir -p "$tmp/zip" && cd "$tmp/zip" && cmake -E tar xf "$OLDPWD/$zip")
win=$tmp/zip/vellocar-$version-windows-x64
for f in vellocar.exe vellocar-cli.exe README.txt; do
  if [ -f "$win/$f" ]; then ok "ZIP holds $f"; else fail "ZIP lacks $f"; fi
done
if grep -q $'\r$' "$win/README.txt" && ! grep -q '@VERSION@' "$win/README.txt"; then
  ok "README.txt has CRLF line ends and the version"
else
  fail "README.txt: LF line ends or no version"
fi

export VELLOCAR_WINE_DIR=$PWD/build/mingw-release/wine
eval "$(tests/win32/wine-run --print-env)"
cli_version=$(timeout 120 tests/win32/wine-run "$win/vellocar-cli.exe" --version | tr -d '\r')
expect_eq "vellocar-cli.exe --version under Wine" "$cli_version" "vellocar-cli $version"

# The window: started from the unpacked folder, it must show a top-level window with the
# program's caption; a screenshot goes with the other test artifacts.
tests/win32/wine-run "$win/vellocar.exe" &
app_pid=$!
if wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vellocar' 2>/dev/null | head -1) &&
   [ -n "$wid" ]; then
  ok "vellocar.exe shows its window under Wine ($(xdotool getwindowname "$wid"))"
  mkdir -p build/package/artifacts
  import -window "$wid" build/package/artifacts/zip-vellocar-window.png 2>/dev/null || true
else
  fail "vellocar.exe showed no window named Vellocar within 60 s"
fi
kill "$app_pid" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -9 "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=

echo "package checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
