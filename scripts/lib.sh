# Shared by the scripts in this folder: installing what is missing, and building. Sets $root.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
peers=$root/build/peers

# Whether this user may act as root: is root, or may use sudo.
may_be_root() { ((EUID == 0)) || command -v sudo >/dev/null; }

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

refresh_package_lists() {
  [[ -v package_lists_fresh ]] || as_root apt-get update -qq
  package_lists_fresh=1
}

# Installs what is missing of the packages; asks nothing of anyone when nothing is.
install_packages() {
  local missing=() package
  for package in "$@"; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed* ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  if ! may_be_root; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root: apt-get install --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "Installing ${missing[*]}"
  refresh_package_lists
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

download_packages() {
  (cd "$peers/archives" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" "$@")
}

# Puts the packages' files under build/peers, and links their programs into build/peers/bin. Downloading needs
# no root, but package lists that name versions the archive still has: they are refreshed only when it fails.
unpack_packages() {
  [[ $(cat "$peers/unpacked" 2>/dev/null) != "$*" ]] || return 0
  echo "Unpacking $*"
  rm -rf "$peers/archives"
  mkdir -p "$peers/bin" "$peers/archives"
  if ! download_packages "$@" 2>/dev/null; then
    if ! may_be_root; then
      echo "Could not download $*: refresh the package lists as root (apt-get update), and try again" >&2
      return 1
    fi
    refresh_package_lists
    download_packages "$@"
  fi
  local file
  for file in "$peers"/archives/*.deb; do dpkg -x "$file" "$peers"; done
  rm -r "$peers/archives"
  for file in "$peers"/usr/{bin,sbin}/*; do ln -sfr "$file" "$peers/bin/"; done
  echo "$*" >"$peers/unpacked"
}

install_dependencies() {
  local install unpack
  mapfile -t install < <(awk 'NF == 1 && !/^#/' "$root/scripts/packages.txt")
  mapfile -t unpack < <(awk '$1 == "unpack" { print $2 }' "$root/scripts/packages.txt")
  install_packages "${install[@]}"
  unpack_packages "${unpack[@]}"
  build_peer
}

# Builds our own servers for the protocols that Debian does not serve (sandbox/peer), and the plain QUIC client
# that the benchmarks compare with, into build/peers/bin, offline on Debian's Go libraries.
build_peer() {
  build_go "$root/sandbox/peer" fenwa-peer
  build_go "$root/bench/proxy/quic_reader" fenwa-quic-reader
}

# build_go FOLDER PROGRAM: when a source is newer than the program.
build_go() {
  local program=$peers/bin/$2
  [[ ! -x $program || -n $(find "$1" -newer "$program" -print -quit) ]] || return 0
  echo "Building $2"
  mkdir -p "$peers/bin"
  (cd "$1" && GO111MODULE=off GOPATH=/usr/share/gocode go build -o "$program" .)
}

# The number of compilers, and of tests, that run at once: one per core, but no more than one compiler per 1.5 GiB
# of memory; JOBS overrides both.
compilers() {
  [[ -z ${JOBS:-} ]] || { echo "$JOBS" && return; }
  awk -v cores="$(nproc)" '/^MemTotal/ { fit = int($2 / 1572864); print (fit < 1 ? 1 : fit < cores ? fit : cores) }' /proc/meminfo
}
parallel_tests() { echo "${JOBS:-$(nproc)}"; }

# configure PRESET [FOLDER [SETTING…]]: once, in build/PRESET or FOLDER. CMake's output is shown only when it fails,
# where it names what is missing.
configure() {
  local preset=$1 folder=${2:-$root/build/$1} output
  [[ ! -f $folder/build.ninja ]] || return 0
  output=$(cmake -S "$root" --preset "$preset" -B "$folder" "${@:3}" 2>&1) || { echo "$output" >&2 && return 1; }
}

# default_build PRESET NAME [SETTING…]: sets $folder to the build without a provider's settings, and configures it:
# build/PRESET, unless that is a build for a provider, whose panel and settings each core would take in place of
# those that the tests and the sandbox give it; build/PRESET-NAME then, with the SETTINGs.
default_build() {
  folder=$root/build/$1
  if grep -qs '^FENWA_TENANT_DIR:PATH=.' "$folder/CMakeCache.txt"; then
    echo "build/$1 is a build for a provider: building the default one in build/$1-$2" >&2
    folder+=-$2
    configure "$1" "$folder" "${@:3}"
  else
    configure "$1" "$folder"
  fi
}

# build PRESET|FOLDER [TARGET…]: in build/PRESET, configured first if need be, or in a FOLDER that is configured.
build() {
  local folder=$1
  shift
  if [[ $folder != /* ]]; then
    configure "$folder"
    folder=$root/build/$folder
  fi
  cmake --build "$folder" --parallel "$(compilers)" --target "${@:-all}"
}
