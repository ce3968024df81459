# Where the window tests click and what regions they read, in one place.
#
# Every position here follows the program's layout rules for the HUD and the
# menu at UI scale $ui_s (1 unless a test sets it, with the hud_scale setting
# to match), as functions of the window size $win_w x $win_h (set by
# set_layout, which start_program calls with the size of the window it found):
#   - text of size n advances n * s * 18 / 34 * 0.92 px per character and its
#     cell is n * s px high;
#   - the menu is laid out at its own scale m = min(s, W / 800, H / 462), so
#     that its 760 m x 422 m minimum fits the window; m is s wherever it fits;
#   - the menu panel is min(860 m, W - 40 m) x min(640 m, H - 40 m), centred;
#     its tabs are 150 m x 34 m at (px + 12 m, py + 56 m + 40 m k); its page
#     content starts at x_c = px + 178 m, w_c = pw - 194 m wide, with rows
#     32 m high from y = py + 58 m, 34 m apart; a row's text line stands
#     (32 m - n m) / 2 - m below the row's top, 10 m right of x_c;
#   - the page shows what lies wholly in its band, from py + 58 m to
#     py + ph - 40 m; a taller page scrolls by whole rows, and a press at the
#     bottom of its scroll bar (8 m wide, 14 m left of the panel's right edge,
#     along the band) scrolls it to its end: that is
#     ceil((content - band - 0.5) / 34 m) rows for a content height in px;
#   - "Reset to defaults" is 150 m x 28 m at (px + pw - 170 m, py + ph - 38 m);
#   - the HUD overlay is laid out at its own scale h = min(s, W / 800, H / 464)
#     (h is s wherever the window holds the HUD at s); the HUD buttons too;
#   - the HUD's status panel stands at (12 h, 12 h), its lines (size 15) from
#     8 h inside it, 1.25 * 15 h apart; the status message is centred at
#     y = H - 60 h (size 16); the hint bar stands at (12 h, H - 28 h) (size 13);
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

# The scale the menu is laid out at, for a test to log.
menu_scale() { _layout 'BEGIN { print m() }'; }

# The layout's helpers for the awk programs below.
_layout_functions='
    function min(a, b) { return a < b ? a : b }
    function fl(v) { return v < 0 ? -int(-v + 0.999999) : int(v) }
    function cl(v) { return -fl(-v) }
    # Text is set at scale sc: s for the HUD, m() for the menu.
    function advance(size) { return size * sc * 18 / 34 * 0.92 }
    # A region around a text line of n characters of the given size at (x, y).
    function text_region(x, y, n, size,   g, x0, y0, x1, y1) {
      g = 4
      x0 = fl(x - g); y0 = fl(y - g)
      x1 = cl(x + n * advance(size) + g); y1 = cl(y + size * sc + g)
      if (x0 < 0) x0 = 0
      if (y0 < 0) y0 = 0
      if (x1 > W) x1 = W
      if (y1 > H) y1 = H
      return sprintf("%dx%d+%d+%d", x1 - x0, y1 - y0, x0, y0)
    }
    function point(x, y) { return sprintf("%d %d", fl(x), fl(y)) }
    function m() { return min(s, min(W / 800, H / 462)) }
    function hud() { return min(s, min(W / 800, H / 464)) }
    function pw() { return min(860 * m(), W - 40 * m()) }
    function ph() { return min(640 * m(), H - 40 * m()) }
    function px() { return (W - pw()) / 2 }
    function py() { return (H - ph()) / 2 }
    function xc() { return px() + 178 * m() }
    function wc() { return pw() - 194 * m() }
    function page_top() { return py() + 58 * m() }
    function page_bottom() { return py() + ph() - 40 * m() }
    # The rows a page of content height h (in m) scrolls to show its end.
    function scroll_limit(h,   v) {
      v = page_bottom() - page_top()
      return h * m() <= v + 0.5 ? 0 : cl((h * m() - v - 0.5) / (34 * m()))
    }
    # Row k of a page scrolled by `scrolled` rows.
    function row_y(k) { return page_top() + 34 * m() * (k - scrolled) }
    function row_text_y(k, size) { return row_y(k) + (32 * m() - size * m()) / 2 - m() }
    # Characters of size that fit the content width beside the 10 m indent.
    function row_chars(size) { return int((wc() - 10 * m()) / advance(size)) }
    function status_line_y(i) { return 12 * hud() + 8 * hud() + 1.25 * 15 * hud() * i }
    # The controls help panel: its widest line has 61 characters.
    function help_w() { return 61 * advance(15) + 16 * hud() }
    function help_h() { return 1.25 * 15 * hud() * 17 + 16 * hud() }
'

# Runs the awk program $1 with W, H and s set, the layout's helpers defined
# and the further arguments as -v name=value.
_layout() {
  local program=$1 args=()
  shift
  for a in "$@"; do args+=(-v "$a"); done
  awk -v W="$win_w" -v H="$win_h" -v s="$ui_s" -v sc="$ui_s" -v scrolled=0 "${args[@]}" "$_layout_functions $program"
}

# The centre of menu tab K (0 Graphics ... 5 Updates).
menu_tab_point() { _layout 'BEGIN { print point(px() + 87 * m(), py() + 56 * m() + 40 * m() * k + 17 * m()) }' k="$1"; }

# A point in page row K, DX m right of the content's left edge (default: the
# middle of the row, where a toggle, choice or slider takes the click), or
# with DX negative, -DX m left of its right edge; $3: the rows the page is
# scrolled by (default 0).
menu_row_point() {
  _layout 'BEGIN {
    x = dx == "" ? xc() + wc() / 2 : dx < 0 ? xc() + wc() + dx * m() : xc() + dx * m()
    print point(x, row_y(k) + 16 * m())
  }' k="$1" dx="${2:-}" scrolled="${3:-0}"
}

# A point on the slider track of page row K at T of its length (0 to 1): the
# track is 0.38 w_c long and ends 90 m left of the row's right edge; $3: the
# rows the page is scrolled by.
menu_slider_point() {
  _layout 'BEGIN { tw = 0.38 * wc(); print point(xc() + wc() - tw - 90 * m() + t * tw, row_y(k) + 16 * m()) }' \
    k="$1" t="$2" scrolled="${3:-0}"
}

# The rows a page whose content is H m high scrolls to show its end (0 when
# it fits).
menu_scroll_limit() { _layout 'BEGIN { print scroll_limit(h) }' h="$1"; }

# The bottom of the page's scroll bar: a press there scrolls to the end.
menu_scroll_end_point() { _layout 'BEGIN { print point(px() + pw() - 10 * m(), page_bottom() - 2) }'; }

# "Reset to defaults" (and "Click again to reset" in its place).
menu_reset_point() { _layout 'BEGIN { print point(px() + pw() - 95 * m(), py() + ph() - 24 * m()) }'; }
menu_reset_region() {
  _layout 'BEGIN { sc = m(); print text_region(px() + pw() - 95 * m() - n * advance(14) / 2, py() + ph() - 38 * m() + 6 * m(), n, 14) }' \
    n="${1:-20}"
}

# Buttons of the Updates page, in row 3.
menu_check_updates_point() { menu_row_point 3 100; }   # 200 m wide at x_c
menu_install_update_point() { menu_row_point 3 320; }  # 220 m wide at x_c + 210 m

# The text line of page row K: N characters (default: as many as fit the
# row) of size SIZE (default 14); $4: the rows the page is scrolled by.
menu_row_text_region() {
  _layout 'BEGIN { sc = m(); print text_region(xc() + 10 * m(), row_text_y(k, size), n == "" ? row_chars(size) : n, size) }' \
    k="$1" n="${2:-}" size="${3:-14}" scrolled="${4:-0}"
}

# The first N lines (default 1) of the Updates page's data status text (size
# 13, 20 s apart from 10 s below the top of row 6), as one block.
menu_data_status_region() {
  _layout 'BEGIN {
    sc = m()
    y = row_y(6) + 10 * m()
    r = text_region(xc() + 10 * m(), y, row_chars(13), 13)
    split(r, a, /[x+]/)
    printf "%dx%d+%d+%d\n", a[1], a[2] + (n - 1) * 20 * m(), a[3], a[4]
  }' n="${1:-1}"
}

# Line I of the HUD's status panel (0 "KORVANE COSMOS", 1 the date and time
# rate, 2 speed, 3 location, 4 galactic position, 5 stars and exposure, 6 fps),
# N characters of it (default 60).
hud_status_line_region() {
  _layout 'BEGIN { sc = hud(); print text_region(20 * hud(), status_line_y(i), n, 15) }' i="$1" n="${2:-60}"
}

# The hint bar along the bottom: 100 characters of size 13.
hud_hint_region() { _layout 'BEGIN { sc = hud(); print text_region(12 * hud(), H - 28 * hud(), 100, 13) }'; }

# The status message, N characters (default 104: the longest the tests
# read) of size 16 centred at y = H - 60 s.
hud_toast_region() {
  _layout 'BEGIN { sc = hud(); print text_region(W / 2 - n * advance(16) / 2, H - 60 * hud(), n, 16) }' n="${1:-104}"
}

# Line I of the controls help panel (0 is the title "CONTROLS"), N characters
# of it (default: the panel's widest line).
hud_help_line_region() {
  _layout 'BEGIN {
    sc = hud()
    x = W / 2 - help_w() / 2 + 8 * hud()
    y = H / 2 - help_h() / 2 + 8 * hud() + 1.25 * 15 * hud() * i
    print text_region(x, y, n, 15)
  }' i="$1" n="${2:-61}"
}

# The middle of the "Menu  (Esc)" button: 96 h x 28 h, 108 h from the right
# edge and 40 h from the bottom.
hud_menu_button_point() { _layout 'BEGIN { print point(W - 60 * hud(), H - 26 * hud()) }'; }

# A region of the scene WxH in size centred in the window (Earth of the start
# view stands there).
window_centre_region() { _layout 'BEGIN { printf "%dx%d+%d+%d\n", w, h, (W - w) / 2, (H - h) / 2 }' w="$1" h="$2"; }

# A 100 x 100 region of open space at the lower left, above the hint bar and
# clear of the status panel.
open_space_region() { _layout 'BEGIN { printf "100x100+%d+%d\n", 20 * hud(), fl(H - 28 * hud() - 8 * hud() - 100) }'; }

# A point DX, DY px from the middle of the window, where a drag turns the view
# and reaches no panel of the HUD.
window_point() { _layout 'BEGIN { print point(W / 2 + dx, H / 2 + dy) }' dx="$1" dy="$2"; }

# Line I of the information panel at the top right (size 15, lines as in the
# status panel, the panel's right edge at W - 12 s and 8 s margins): the N
# characters (default 38) that end at the panel's inner right edge.
hud_info_line_region() {
  _layout 'BEGIN { sc = hud(); print text_region(W - 20 * hud() - n * advance(15), status_line_y(i), n, 15) }' i="$1" n="${2:-38}"
}

# The search box's query line: size 15, 12 h inside the box of
# min(560 h, W - 40 h) centred 70 h below the top, N characters (default 30);
# with $2 = below-status, in the box moved below the status panel of seven
# lines (the frame rate line shown, as by default; 12 h + 7 * 1.25 * 15 h +
# 16 h high) that it would meet, 4 h under it, as it stands with nothing
# selected in a window too narrow for the box beside the panel.
hud_search_query_region() {
  _layout 'BEGIN {
    sc = hud()
    top = where == "below-status" ? 12 * hud() + 7 * 1.25 * 15 * hud() + 16 * hud() + 4 * hud() : 70 * hud()
    print text_region((W - min(560 * hud(), W - 40 * hud())) / 2 + 12 * hud(), top + 9 * hud(), n, 15)
  }' n="${1:-30}" where="${2:-}"
}

# The autopilot line: size 16, centred 90 s above the bottom, N characters
# (default 50).
hud_autopilot_region() {
  _layout 'BEGIN { sc = hud(); print text_region(W / 2 - n * advance(16) / 2, H - 90 * hud(), n, 16) }' n="${1:-50}"
}
