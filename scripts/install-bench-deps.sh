#!/usr/bin/env bash
# Installs what only the peer benchmark needs, on top of the build's own packages: the ncurses headers for its
# ncurses player, the terminfo entries of the 16-colour and direct-colour xterms, and dialog(1), its other peer.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" libncurses-dev ncurses-term dialog "$@"
