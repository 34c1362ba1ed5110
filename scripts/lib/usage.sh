# Sourced first by every bash script under scripts/: answers -h and --help
# with the script's usage before the script does anything else (no build, no
# Wine, no install, no file written, not even the re-run of
# fixed-address-space.sh), and exits 0. The usage is the script's opening
# comment: the lines after the #! line, up to the first that is not a
# comment.

# Prints the running script's opening comment without its "# ".
tavolinix_print_usage() {
  sed -n '2,${/^#/!q;s/^#//;s/^ //;p}' "$0"
}

# tavolinix_answer_help "$@": for a script whose arguments are all its own:
# -h or --help anywhere before a "--".
tavolinix_answer_help() {
  local argument
  for argument in "$@"; do
    case $argument in
      --) return 0 ;;
      -h|--help) tavolinix_print_usage; exit 0 ;;
    esac
  done
}

# tavolinix_answer_help_first "$@": for a script that hands its arguments on
# to another program (CTest, Wine, a harness): only a first argument -h or
# --help is the script's own. The script drops a leading "--" itself, after
# its re-run under fixed-address-space.sh (which must see the arguments as
# given), so that `-- --help` reaches the program.
tavolinix_answer_help_first() {
  case ${1:-} in
    -h|--help) tavolinix_print_usage; exit 0 ;;
  esac
}
