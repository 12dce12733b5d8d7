 #  include   "app/editor/Canvas.h"  // trailing comment
