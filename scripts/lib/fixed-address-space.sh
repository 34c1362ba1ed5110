# Sourced first by every script that starts Wine programs. Runs the script
# again with the kernel's address-space randomization off, for it and for
# every process it starts: `setarch -R` sets the personality flag
# ADDR_NO_RANDOMIZE, which every child inherits across fork and exec.
#
# NOTE: with randomization on, about one Wine start in 1,500 fails before
# the program runs. Wine's ntdll maps the shared user data page at its fixed
# address (0x7ffe0000) while it sets the new process up; when the kernel has
# placed another mapping there, the map fails with STATUS_CONFLICTING_ADDRESSES
# ("err:virtual:virtual_alloc_first_teb wine: failed to map the shared user
# data: c0000018", hidden by WINEDEBUG=-all) and the start exits 1 with no
# output, having run nothing. With the fixed layout it never happens.
#
#   tavolinix_fixed_address_space "$@"   (at the top of the script, with its
#                                          own arguments)
tavolinix_fixed_address_space() {
  # 0x0040000: ADDR_NO_RANDOMIZE, already set by a parent that did this.
  local personality
  personality=$(cat "/proc/$$/personality" 2>/dev/null) || return 0
  (( (0x$personality & 0x0040000) != 0 )) && return 0
  if ! setarch "$(uname -m)" -R true 2>/dev/null; then
    echo "warning: address-space randomization stays on (setarch -R refused): about one Wine start in 1,500 may fail before its program runs" >&2
    return 0
  fi
  exec setarch "$(uname -m)" -R "$0" "$@"
}
