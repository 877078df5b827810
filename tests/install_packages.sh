# SPDX-License-Identifier: MIT
# Sourced by the check scripts: install_packages PACKAGE... installs the
# Debian packages given (those found missing), with sudo when not root.
install_packages() {
  [ $# -gt 0 ] || return 0
  echo "installing: $*"
  local sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}
