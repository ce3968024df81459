# Where the window tests click and what regions they read, in one place.
#
# Every position here follows the program's layout rules for the HUD and the
# menu at UI scale 1, as functions of the window size $win_w x $win_h (set by
# set_layout, which start_program calls with the size of the window it found):
#   - text of size n advances n * s * 18 / 34 * 0.92 px per character and its
#     cell is n * s px high;
#   - the menu panel is min(860 s, W - 40 s) x min(640 s, H - 40 s), centred;
#     its tabs are 150 s x 34 s at (px + 12 s, py + 56 s + 40 s k); its page
#     content starts at x_c = px + 178 s, w_c = pw - 194 s wide, with rows
#     32 s high from y = py + 58 s, 34 s apart; a row's text line stands
#     (32 s - n s) / 2 - s below the row's top, 10 s right of x_c;
#   - the HUD's status panel stands at (12 s, 12 s), its lines (size 15) from
#     8 s inside it, 1.25 * 15 s apart; the status message is centred at
#     y = H - 60 s (size 16); the hint bar stands at (12 s, H - 28 s) (size 13);
#     the controls help panel (17 lines of size 15) is centred in the window.
# Regions are "WxH+X+Y" for read_region, with a few pixels of margin around
# the text; points are "X Y" for xdotool.

ui_s=1
win_w=1600
win_h=900

set_layout() {
  win_w=$1
  win_h=$2
}

# The layout's helpers for the awk programs below.
_layout_functions='
    function min(a, b) { return a < b ? a : b }
    function fl(v) { return v < 0 ? -int(-v + 0.999999) : int(v) }
    function cl(v) { return -fl(-v) }
    function advance(size) { return size * s * 18 / 34 * 0.92 }
    # A region around a text line of n characters of the given size at (x, y).
    function text_region(x, y, n, size,   m, x0, y0, x1, y1) {
      m = 4
      x0 = fl(x - m); y0 = fl(y - m)
      x1 = cl(x + n * advance(size) + m); y1 = cl(y + size * s + m)
      if (x0 < 0) x0 = 0
      if (y0 < 0) y0 = 0
      if (x1 > W) x1 = W
      if (y1 > H) y1 = H
      return sprintf("%dx%d+%d+%d", x1 - x0, y1 - y0, x0, y0)
    }
    function point(x, y) { return sprintf("%d %d", fl(x), fl(y)) }
    function pw() { return min(860 * s, W - 40 * s) }
    function ph() { return min(640 * s, H - 40 * s) }
    function px() { return (W - pw()) / 2 }
    function py() { return (H - ph()) / 2 }
    function xc() { return px() + 178 * s }
    function wc() { return pw() - 194 * s }
    function row_y(k) { return py() + 58 * s + 34 * s * k }
    function row_text_y(k, size) { return row_y(k) + (32 * s - size * s) / 2 - s }
    # Characters of size that fit the content width beside the 10 s indent.
    function row_chars(size) { return int((wc() - 10 * s) / advance(size)) }
    function status_line_y(i) { return 12 * s + 8 * s + 1.25 * 15 * s * i }
    # The controls help panel: its widest line has 61 characters.
    function help_w() { return 61 * advance(15) + 16 * s }
    function help_h() { return 1.25 * 15 * s * 17 + 16 * s }
'

# Runs the awk program $1 with W, H and s set, the layout's helpers defined
# and the further arguments as -v name=value.
_layout() {
  local program=$1 args=()
  shift
  for a in "$@"; do args+=(-v "$a"); done
  awk -v W="$win_w" -v H="$win_h" -v s="$ui_s" "${args[@]}" "$_layout_functions $program"
}

# The centre of menu tab K (0 Graphics ... 5 Updates).
menu_tab_point() { _layout 'BEGIN { print point(px() + 12 * s + 75 * s, py() + 56 * s + 40 * s * k + 17 * s) }' k="$1"; }

# A point in page row K, DX px right of the content's left edge (default: the
# middle of the row, where a toggle, choice or slider takes the click).
menu_row_point() {
  _layout 'BEGIN { print point(xc() + (dx == "" ? wc() / 2 : dx * s), row_y(k) + 16 * s) }' k="$1" dx="${2:-}"
}

# Buttons of the Updates page, in row 3.
menu_check_updates_point() { menu_row_point 3 100; }   # 200 s wide at x_c
menu_install_update_point() { menu_row_point 3 320; }  # 220 s wide at x_c + 210 s

# The text line of page row K: N characters (default: as many as fit the
# row) of size SIZE (default 14).
menu_row_text_region() {
  _layout 'BEGIN { print text_region(xc() + 10 * s, row_text_y(k, size), n == "" ? row_chars(size) : n, size) }' \
    k="$1" n="${2:-}" size="${3:-14}"
}

# The first N lines (default 1) of the Updates page's data status text (size
# 13, 20 s apart from 10 s below the top of row 6), as one block.
menu_data_status_region() {
  _layout 'BEGIN {
    y = row_y(6) + 10 * s
    r = text_region(xc() + 10 * s, y, row_chars(13), 13)
    split(r, a, /[x+]/)
    printf "%dx%d+%d+%d\n", a[1], a[2] + (n - 1) * 20 * s, a[3], a[4]
  }' n="${1:-1}"
}

# Line I of the HUD's status panel (0 "KORVANE COSMOS", 1 the date and time
# rate, 2 speed, 3 location, 4 galactic position, 5 stars and exposure, 6 fps),
# N characters of it (default 60).
hud_status_line_region() {
  _layout 'BEGIN { print text_region(20 * s, status_line_y(i), n, 15) }' i="$1" n="${2:-60}"
}

# The hint bar along the bottom: 100 characters of size 13.
hud_hint_region() { _layout 'BEGIN { print text_region(12 * s, H - 28 * s, 100, 13) }'; }

# The status message, N characters (default 104: the longest the tests
# read) of size 16 centred at y = H - 60 s.
hud_toast_region() {
  _layout 'BEGIN { print text_region(W / 2 - n * advance(16) / 2, H - 60 * s, n, 16) }' n="${1:-104}"
}

# Line I of the controls help panel (0 is the title "CONTROLS"), N characters
# of it (default: the panel's widest line).
hud_help_line_region() {
  _layout 'BEGIN {
    x = W / 2 - help_w() / 2 + 8 * s
    y = H / 2 - help_h() / 2 + 8 * s + 1.25 * 15 * s * i
    print text_region(x, y, n, 15)
  }' i="$1" n="${2:-61}"
}

# A region of the scene WxH in size centred in the window (Earth of the start
# view stands there).
window_centre_region() { _layout 'BEGIN { printf "%dx%d+%d+%d\n", w, h, (W - w) / 2, (H - h) / 2 }' w="$1" h="$2"; }

# A 100 x 100 region of open space at the lower left, above the hint bar and
# clear of the status panel.
open_space_region() { _layout 'BEGIN { printf "100x100+%d+%d\n", 20 * s, fl(H - 28 * s - 8 * s - 100) }'; }

# A point DX, DY px from the middle of the window, where a drag turns the view
# and reaches no panel of the HUD.
window_point() { _layout 'BEGIN { print point(W / 2 + dx, H / 2 + dy) }' dx="$1" dy="$2"; }
