# Sourced: the environment every Wine process of the project runs in.
# TAVOLINIX_BUILD_DIR defaults to build/ in the repository.
tavolinix_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export TAVOLINIX_BUILD_DIR=${TAVOLINIX_BUILD_DIR:-$tavolinix_root/build}
export WINEPREFIX=${WINEPREFIX:-$TAVOLINIX_BUILD_DIR/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
