#!/usr/bin/env bash
# Installs the packages that scripts/package.sh built (build/packages) on this machine with
# apt-get, as a shop's terminal would, and checks, from the installed files only, that they
# work: a printer added on the virtual printer with qlpos-setup, the README's program built
# through pkg-config and run, the Python example run, the bridge started and its /health
# read. Then it upgrades them (the same files under a higher version), removes and purges
# them, and checks that nothing of them is left. Packages that apt pulled in for them are
# purged too, so the machine's packages are as they were. Run as root, on a machine where
# the driver is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
debs="$PWD/build/packages"
packages=(qlpos qlpos-dev qlpos-ui-qt qlpos-sim python3-qlpos qlpos-bridge)
store_dir=/var/lib/qlpos
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "install-check: $*" >&2
  exit 1
}
step() { echo "install-check: $*"; }
# Installed, or removed with its configuration kept (dpkg still knows it).
known() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)
  [[ -n "$status" && "$status" != *not-installed ]]
}
# Outputs are read whole before they are looked at: a reader that stops at the first match
# would end its writer with SIGPIPE, which pipefail counts as a failure.

[[ "$(id -u)" -eq 0 ]] || fail "run as root: it installs and purges packages"
for p in "${packages[@]}"; do
  compgen -G "$debs/${p}_*.deb" >/dev/null || fail "no $debs/${p}_*.deb: run scripts/package.sh"
  if known "$p"; then
    fail "$p is already on this machine; the check would remove it"
  fi
done
[[ ! -e "$store_dir" && ! -e /etc/qlpos ]] || fail "$store_dir or /etc/qlpos is there already"

installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 != "un" {print $2}' | sort; }
before=$(installed_packages)
scratch=$(mktemp -d)
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # Whatever happened, the machine keeps none of the packages.
  local left=()
  for p in "${packages[@]}"; do
    if known "$p"; then left+=("$p"); fi
  done
  if ((${#left[@]})); then
    dpkg --purge "${left[@]}" >/dev/null 2>&1 || true
  fi
  local pulled
  pulled=$(comm -13 <(echo "$before") <(installed_packages))
  if [[ -n "$pulled" ]]; then
    # shellcheck disable=SC2086
    apt-get purge -y -qq $pulled >/dev/null || true
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT

# A headless terminal gets no Qt with the driver.
for p in qlpos qlpos-sim python3-qlpos qlpos-bridge; do
  depends=$(dpkg-deb -f "$debs/${p}"_*.deb Depends)
  [[ "$depends" != *qt* ]] || fail "$p depends on Qt: $depends"
done

step "apt-get install"
debfiles=()
for p in "${packages[@]}"; do debfiles+=("$(ls "$debs/${p}"_*.deb)"); done
apt-get install -y -qq "${debfiles[@]}" >/dev/null

# The store's folder is root's, and registering made the store.
[[ "$(stat -c '%a %U %G' "$store_dir")" == "755 root root" ]] ||
  fail "$store_dir: $(stat -c '%a %U %G' "$store_dir")"
[[ "$(stat -c '%a %U' "$store_dir/registry.db")" == "644 root" ]] ||
  fail "$store_dir/registry.db: $(stat -c '%a %U' "$store_dir/registry.db")"
[[ -f /lib/udev/rules.d/60-qlpos-usb-printer.rules ]] || fail "no udev rule"
[[ -L /etc/systemd/system/multi-user.target.wants/qlpos-bridge.service ]] ||
  fail "qlpos-bridge.service is not enabled"
conffiles=$(dpkg-query -W -f='${Conffiles}\n' qlpos-bridge)
grep -q "^ /etc/qlpos/bridge.conf " <<<"$conffiles" ||
  fail "/etc/qlpos/bridge.conf is not a configuration file of qlpos-bridge"
[[ "$(stat -c %a /etc/qlpos/bridge.conf)" == 640 ]] ||
  fail "/etc/qlpos/bridge.conf (which may hold the token) is readable by others"
# Stripped, with the debug symbols in the -dbgsym packages by build id.
for d in "$debs"/*-dbgsym_*.deb; do dpkg-deb -c "$d"; done >"$scratch/debug-files"
for f in $(dpkg -L qlpos qlpos-sim qlpos-bridge python3-qlpos | grep -E '/bin/|\.so'); do
  [[ -f "$f" && ! -L "$f" ]] || continue
  sections=$(readelf -S "$f")
  [[ "$sections" != *.debug_info* ]] || fail "$f is not stripped"
  id=$(readelf -n "$f" | sed -n 's/.*Build ID: //p')
  grep -q "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$scratch/debug-files" ||
    fail "$f: no debug symbols for build id $id"
done
# Registering recorded the installed models folder as the installation folder.
models=$(qlpos-setup models 2>&1) || fail "qlpos-setup models: $models"
grep -q '^QLP-D70' <<<"$models" || fail "qlpos-setup models: $models"

# Everything below runs from the installed files, in a scratch folder, with a home of its
# own (the printer's stored images go there).
cd "$scratch"
export HOME="$scratch" XDG_STATE_HOME="$scratch/state"
unset QLPOS_REGISTRY

step "a printer and a drawer on the virtual printer"
coproc SIM { exec qlpos-printer-sim --tcp 127.0.0.1:0 --log "$scratch/printer-log.jsonl"; }
pids+=("$SIM_PID")
read -r _ endpoint <&"${SIM[0]}"
printer=$(qlpos-setup add-printer QLP-D70 --ldn ReceiptPrinter --tcp "$endpoint")
drawer=$(qlpos-setup add-drawer "$printer")
[[ "$drawer" == QLStdCD ]] || fail "the drawer's key is $drawer, the Python example opens QLStdCD"

step "the README's program, through pkg-config"
zcat -f /usr/share/doc/qlpos/README.md* | awk '
  /^## Writing an application/ { section = 1 }
  section && /^```cpp$/ { inside = 1; next }
  inside && /^```$/ { inside = 0; section = 0 }
  inside { print }' >hello.cpp
[[ -s hello.cpp ]] || fail "the installed README shows no program"
# shellcheck disable=SC2046
c++ -std=c++20 hello.cpp $(pkg-config --cflags --libs qlpos-controls) -o hello
[[ "$(./hello)" == printed ]] || fail "the README's program did not print"
grep -q "Hello from an OPOS application" printer-log.jsonl || fail "the printer got no line"
# Another user's application reads the store that root set up (a printer on the network
# needs no group).
chmod 755 "$scratch"
[[ "$(setpriv --reuid=nobody --regid=nogroup --clear-groups ./hello)" == printed ]] ||
  fail "the README's program did not print for another user"

step "the Python example"
# Debian's interpreter, which is the one that sees Debian's modules (another may come first
# on PATH).
python=/usr/bin/python3
module=$("$python" -P -c 'import qlpos; print(qlpos.__file__)')
[[ "$module" == /usr/lib/python3/dist-packages/qlpos/__init__.py ]] || fail "qlpos from $module"
"$python" -P /usr/share/doc/python3-qlpos/examples/receipt.py >python.out ||
  fail "receipt.py: $(cat python.out)"
grep -q "drawer opened" python.out || fail "receipt.py: $(cat python.out)"

step "the bridge's /health"
port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
qlpos-bridge --config /etc/qlpos/bridge.conf --port "$port" >bridge.log 2>&1 &
pids+=("$!")
health=$("$python" - "$port" <<'EOF'
import sys, time, urllib.request
deadline = time.monotonic() + 30
while True:
    try:
        print(urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/health", timeout=5).read().decode())
        break
    except OSError:
        if time.monotonic() > deadline:
            raise
        time.sleep(0.1)
EOF
) || fail "no /health: $(cat bridge.log)"
[[ "$health" == *'"status":"ok"'* ]] || fail "/health: $health"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

step "upgrade"
echo "# kept across upgrades" >>/etc/qlpos/bridge.conf
version=$(dpkg-query -W -f='${Version}' qlpos)
newer="$version+check1"
upgrade=()
mkdir -p "$scratch/repack"
for f in "${debfiles[@]}"; do
  tree="$scratch/repack/$(basename "$f" .deb)"
  dpkg-deb -R "$f" "$tree"
  sed -i -e "s/^Version: .*/Version: $newer/" -e "s/(= $version)/(= $newer)/g" "$tree/DEBIAN/control"
  upgrade+=("$scratch/repack/$(basename "$f" .deb)-newer.deb")
  dpkg-deb -Zgzip -z1 -b "$tree" "${upgrade[-1]}" >/dev/null
done
apt-get install -y -qq "${upgrade[@]}" >/dev/null
[[ "$(dpkg-query -W -f='${Version}' qlpos)" == "$newer" ]] || fail "not upgraded"
devices=$(qlpos-setup list)
grep -q "ReceiptPrinter" <<<"$devices" || fail "the upgrade lost the device entries"
grep -q "^# kept across upgrades" /etc/qlpos/bridge.conf || fail "the upgrade lost the configuration"
[[ "$(./hello)" == printed ]] || fail "the README's program did not print after the upgrade"

step "remove"
files=$(dpkg -L "${packages[@]}" | sort -u)
registered() { sqlite3 "$store_dir/registry.db" "SELECT count(*) FROM keys WHERE name = 'QLPOSPrinter.ServiceObject'"; }
[[ "$(registered)" -ge 1 ]] || fail "the store holds no registration to remove"
apt-get remove -y -qq "${packages[@]}" >/dev/null
[[ "$(registered)" -eq 0 ]] || fail "removing left the service library registered"
[[ -f /etc/qlpos/bridge.conf ]] || fail "removing took the configuration"

step "purge"
# apt no longer knows the removed packages that kept no configuration: dpkg purges.
dpkg --purge "${packages[@]}" >/dev/null 2>&1
for p in "${packages[@]}"; do
  if known "$p"; then
    fail "$p: $(dpkg-query -W -f='${Status}' "$p")"
  fi
done
for gone in "$store_dir" /etc/qlpos /etc/systemd/system/multi-user.target.wants/qlpos-bridge.service \
  /var/lib/systemd/deb-systemd-helper-enabled/qlpos-bridge.service.dsh-also \
  /usr/lib/python3/dist-packages/qlpos; do
  [[ ! -e "$gone" ]] || fail "purging left $gone"
done
while read -r f; do
  # Folders that other packages share stay; those of our own go.
  [[ -d "$f" && "$f" != *qlpos* ]] && continue
  [[ ! -e "$f" && ! -L "$f" ]] || fail "purging left $f"
done <<<"$files"
step "nothing of the packages is left"
