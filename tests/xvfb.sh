# Sourced by the scripts that need an X server of their own.
# startXvfb: starts Xvfb on a display number that the server picks and locks itself, so that
# runs side by side (tests/stress.sh's copies, two checkouts) never share or take over one;
# a number drawn at random could be another run's, whose server then ends under this one.
# Sets DISPLAY and xvfb (the server's pid).
startXvfb() {
  local fifo n=
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  read -r n <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$n
}
