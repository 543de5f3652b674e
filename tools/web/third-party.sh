#!/usr/bin/env bash
# Builds the libraries the web game links (Bullet, SDL2, SQLite) to
# WebAssembly from Debian's own source packages, once, into a cache:
#   build/web-deps/prefix/{include,lib}
# A stamp file per library names the source version it was built from; a
# library is rebuilt only when its stamp is missing or names another version.
# Needs emscripten and deb-src entries (tools/web/deps.sh installs both).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cache="${RF_WEB_DEPS:-$root/build/web-deps}"
src="$cache/src"
prefix="$cache/prefix"
jobs="${RF_JOBS:-2}"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$src" "$prefix/include" "$prefix/lib"

# Flags every library is compiled with: the same floating-point rules as the
# game (no fused multiply-add), optimised for size and speed.
cflags="-O2 -ffp-contract=off"

version_of() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | head -1; }

# Unpacks source package $1 into $src/$1 (fresh), echoing the tree's folder.
unpack() {
  local pkg="$1" version="$2"
  local dir="$src/$pkg"
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get source --download-only -qq "$pkg=$version" >/dev/null 2>&1 \
     || apt-get source --download-only -qq "$pkg" >/dev/null)
  local tarball
  tarball=$(ls "$dir"/*.orig.tar.* | grep -v -- '-www' | head -1)
  tar -xf "$tarball" -C "$dir"
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

fresh() { [ -f "$prefix/$1.stamp" ] && [ "$(cat "$prefix/$1.stamp")" = "$2" ]; }

build_bullet() {
  local v
  v=$(version_of bullet)
  fresh bullet "$v" && return 0
  echo "web deps: Bullet $v"
  local tree
  tree=$(unpack bullet "$v")
  emcmake cmake -S "$tree" -B "$src/bullet-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF \
    -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF \
    -DUSE_DOUBLE_PRECISION=OFF >/dev/null
  cmake --build "$src/bullet-build" -j"$jobs" --target LinearMath BulletCollision BulletDynamics >/dev/null
  mkdir -p "$prefix/include/bullet"
  (cd "$tree/src" && find . -name '*.h' -print0 | tar --null -cf - -T -) | tar -xf - -C "$prefix/include/bullet"
  find "$src/bullet-build" -name 'libLinearMath.a' -o -name 'libBulletCollision.a' -o -name 'libBulletDynamics.a' \
    | xargs -I{} cp {} "$prefix/lib/"
  echo "$v" >"$prefix/bullet.stamp"
}

# SDL2's sources compiled straight against its own emscripten configuration
# (SDL_config.h picks SDL_config_emscripten.h), skipping its configure run.
build_sdl2() {
  local v
  v=$(version_of libsdl2)
  fresh sdl2 "$v" && return 0
  echo "web deps: SDL2 $v"
  local tree
  tree=$(unpack libsdl2 "$v")
  local out="$src/sdl2-build"
  rm -rf "$out" && mkdir -p "$out"
  local files=()
  local d
  for d in src src/atomic src/audio src/audio/emscripten src/audio/disk src/audio/dummy src/cpuinfo src/dynapi \
           src/events src/file src/filesystem/emscripten src/haptic src/haptic/dummy src/hidapi src/joystick \
           src/joystick/emscripten src/joystick/virtual src/joystick/hidapi src/loadso/dlopen src/locale src/locale/emscripten src/misc \
           src/misc/emscripten src/power src/power/emscripten src/render src/render/software src/render/opengles2 \
           src/sensor src/sensor/dummy src/stdlib src/thread src/thread/generic src/timer src/timer/unix src/video \
           src/video/emscripten src/video/yuv2rgb src/libm; do
    [ -d "$tree/$d" ] || continue
    for f in "$tree/$d"/*.c; do [ -f "$f" ] && files+=("$f"); done
  done
  printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
    'emcc -c '"$cflags"' -I"'"$tree"'/include" -I"'"$tree"'/src" -o "'"$out"'/$(echo {} | sed "s|'"$tree"'/||; s|/|_|g").o" {}'
  emar rcs "$prefix/lib/libSDL2.a" "$out"/*.o
  mkdir -p "$prefix/include/SDL2"
  cp "$tree"/include/*.h "$prefix/include/SDL2/"
  echo "$v" >"$prefix/sdl2.stamp"
}

# SQLite's amalgamation made from its source package (tclsh and the host
# compiler generate it), then compiled to WebAssembly without threads.
build_sqlite() {
  local v
  v=$(version_of sqlite3)
  fresh sqlite "$v" && return 0
  echo "web deps: SQLite $v"
  local tree
  tree=$(unpack sqlite3 "$v")
  local out="$src/sqlite-build"
  rm -rf "$out" && mkdir -p "$out"
  (cd "$out" && "$tree/configure" --disable-tcl --disable-readline >/dev/null && make -s sqlite3.c >/dev/null 2>&1)
  emcc -c $cflags -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
    -o "$out/sqlite3.o" "$out/sqlite3.c"
  emar rcs "$prefix/lib/libsqlite3.a" "$out/sqlite3.o"
  cp "$out/sqlite3.h" "$prefix/include/"
  echo "$v" >"$prefix/sqlite.stamp"
}

# The header-only libraries come from Debian's installed packages, linked in
# one by one (never the whole of /usr/include, whose C library is not ours).
link_headers() {
  local name
  for name in nlohmann glm stb; do
    [ -e "/usr/include/$name" ] || { echo "missing /usr/include/$name (tools/deps.sh installs it)" >&2; exit 1; }
    ln -sfn "/usr/include/$name" "$prefix/include/$name"
  done
}

link_headers
build_sqlite
build_bullet
build_sdl2
echo "web deps ready in $prefix"
