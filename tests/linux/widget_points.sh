# Sourced: widget_point NAME LOG prints "X Y", the centre of the widget NAME as the GTK
# test application last reported it in LOG ("NAME LEFT TOP RIGHT BOTTOM").
widget_point() {
  awk -v name="$1" '$1 == name && NF == 5 { p = int(($2 + $4) / 2) " " int(($3 + $5) / 2) } END { if (p == "") exit 1; print p }' "$2"
}
