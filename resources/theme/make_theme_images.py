#!/usr/bin/python3
"""Writes the application's theme images as small SVG files into this folder.

Every image is drawn on a 32 x 32 grid. Names ending in "_dark" are drawn in a dark ink (for light
panes), names ending in "_light" in a light ink (for dark panes); other names use a middle grey or
their own colours. Run it again after changing a drawing: python3 make_theme_images.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
INKS = {"dark": "#2b2b2b", "light": "#ececec", None: "#8c8c8c"}

# Drawings by base name; "{c}" is the ink.
SHAPES = {
    "folder": '<path d="M3 8h9l3 3h14v15H3z" fill="none" stroke="{c}" stroke-width="2" stroke-linejoin="round"/>',
    "text": '<path d="M7 7h18M16 7v19M12 26h8" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round"/>',
    "image": '<rect x="4" y="6" width="24" height="20" rx="2" fill="none" stroke="{c}" stroke-width="2"/>'
             '<path d="M6 24l7-9 5 6 3-3 5 6z" fill="{c}"/><circle cx="22" cy="12" r="2.5" fill="{c}"/>',
    "button": '<rect x="3" y="9" width="26" height="14" rx="7" fill="none" stroke="{c}" stroke-width="2"/>'
              '<rect x="10" y="14" width="12" height="4" rx="2" fill="{c}"/>',
    "custom": '<path d="M11 6c-4 0-4 4-4 6s-3 4-3 4 3 2 3 4 0 6 4 6M21 6c4 0 4 4 4 6s3 4 3 4-3 2-3 4 0 6-4 6" '
              'fill="none" stroke="{c}" stroke-width="2"/>',
    "visibilityON": '<path d="M3 16s5-8 13-8 13 8 13 8-5 8-13 8S3 16 3 16z" fill="none" stroke="{c}" stroke-width="2"/>'
                    '<circle cx="16" cy="16" r="4" fill="{c}"/>',
    "visibilityOFF": '<path d="M3 16s5-8 13-8 13 8 13 8-5 8-13 8S3 16 3 16z" fill="none" stroke="{c}" stroke-width="2" opacity="0.5"/>'
                     '<path d="M6 26L26 6" stroke="{c}" stroke-width="2"/>',
    "disclosureOpen": '<path d="M8 12h16l-8 10z" fill="{c}"/>',
    "disclosureClosed": '<path d="M12 8v16l10-8z" fill="{c}"/>',
    "lockON": '<rect x="8" y="15" width="16" height="12" rx="2" fill="{c}"/>'
              '<path d="M11 15v-4a5 5 0 0 1 10 0v4" fill="none" stroke="{c}" stroke-width="2.5"/>',
    "lockOFF": '<rect x="8" y="15" width="16" height="12" rx="2" fill="{c}"/>'
               '<path d="M11 15v-4a5 5 0 0 1 10 0" fill="none" stroke="{c}" stroke-width="2.5"/>',
    "toolbar_import": '<path d="M16 4v15M10 13l6 6 6-6M5 20v7h22v-7" fill="none" stroke="{c}" stroke-width="2"/>',
    "toolbar_front": '<rect x="4" y="4" width="15" height="15" fill="none" stroke="{c}" stroke-width="2"/>'
                     '<rect x="12" y="12" width="15" height="15" fill="{c}"/>',
    "toolbar_back": '<rect x="12" y="12" width="15" height="15" fill="{c}"/>'
                    '<rect x="4" y="4" width="15" height="15" fill="#ffffff" stroke="{c}" stroke-width="2"/>',
    "toolbar_group": '<rect x="3" y="3" width="26" height="26" fill="none" stroke="{c}" stroke-width="1.5" stroke-dasharray="3 2"/>'
                     '<rect x="8" y="8" width="8" height="8" fill="{c}"/><rect x="16" y="16" width="8" height="8" fill="{c}"/>',
    "toolbar_ungroup": '<rect x="5" y="5" width="9" height="9" fill="{c}"/><rect x="18" y="18" width="9" height="9" fill="{c}"/>'
                       '<path d="M18 5h9v9M5 18v9h9" fill="none" stroke="{c}" stroke-width="1.5" stroke-dasharray="3 2"/>',
    "toolbar_select": '<path d="M9 4v22l6-6 4 9 3-1-4-9h8z" fill="#1e1e1e" stroke="#ffffff" stroke-width="1"/>',
    "toolbar_direct": '<path d="M9 4v22l6-6 4 9 3-1-4-9h8z" fill="#ffffff" stroke="#1e1e1e" stroke-width="1.5"/>',
    "toolbar_hand": '<path d="M10 28l-5-9c-1-2 1-3 2-2l3 3V7a2 2 0 0 1 4 0v8V5a2 2 0 0 1 4 0v10V6a2 2 0 0 1 4 0v10V9a2 2 0 0 1 4 0v11c0 4-3 8-7 8z" '
                    'fill="none" stroke="{c}" stroke-width="1.8" stroke-linejoin="round"/>',
    "toolbar_zoomOut": '<circle cx="13" cy="13" r="8" fill="none" stroke="{c}" stroke-width="2"/><path d="M19 19l8 8M9 13h8" stroke="{c}" stroke-width="2.5"/>',
    "toolbar_zoomIn": '<circle cx="13" cy="13" r="8" fill="none" stroke="{c}" stroke-width="2"/><path d="M19 19l8 8M9 13h8M13 9v8" stroke="{c}" stroke-width="2.5"/>',
    "toolbar_zoomCenter": '<circle cx="13" cy="13" r="8" fill="none" stroke="{c}" stroke-width="2"/><path d="M19 19l8 8" stroke="{c}" stroke-width="2.5"/>'
                          '<rect x="9.5" y="9.5" width="7" height="7" fill="none" stroke="{c}" stroke-width="1.5"/>',
    "share": '<path d="M11 12H6v16h20V12h-5M16 3v16M11 8l5-5 5 5" fill="none" stroke="{c}" stroke-width="2"/>',
    "swap": '<path d="M6 11h18l-5-5M26 21H8l5 5" fill="none" stroke="{c}" stroke-width="2"/>',
    "canvas_icon_landscape": '<rect x="3" y="8" width="26" height="16" rx="1" fill="none" stroke="{c}" stroke-width="2"/>',
    "canvas_icon_portrait": '<rect x="8" y="3" width="16" height="26" rx="1" fill="none" stroke="{c}" stroke-width="2"/>',
    "property_position": '<path d="M16 3v26M3 16h26M16 3l-3 4h6zM16 29l-3-4h6zM3 16l4-3v6zM29 16l-4-3v6z" fill="{c}" stroke="{c}" stroke-width="1.5"/>',
    "property_scale_free": '<rect x="4" y="14" width="14" height="14" fill="none" stroke="{c}" stroke-width="2"/>'
                           '<path d="M14 18L27 5M19 5h8v8" fill="none" stroke="{c}" stroke-width="2"/>',
    "property_scale_locked": '<rect x="4" y="14" width="14" height="14" fill="none" stroke="{c}" stroke-width="2"/>'
                             '<path d="M14 18L27 5M19 5h8v8" fill="none" stroke="{c}" stroke-width="2"/><rect x="21" y="20" width="8" height="7" fill="{c}"/>',
    "property_opacity": '<circle cx="16" cy="16" r="12" fill="none" stroke="{c}" stroke-width="2"/><path d="M16 4a12 12 0 0 1 0 24z" fill="{c}"/>',
    "property_rotate": '<path d="M26 16A10 10 0 1 1 16 6h4" fill="none" stroke="{c}" stroke-width="2.5"/><path d="M18 1l5 5-5 5z" fill="{c}"/>',
    "property_anchorPoint": '<rect x="5" y="5" width="22" height="22" fill="none" stroke="{c}" stroke-width="1.5"/>'
                            '<circle cx="16" cy="16" r="4" fill="none" stroke="{c}" stroke-width="2"/><circle cx="16" cy="16" r="1.5" fill="{c}"/>',
    "property_imagesource": '<rect x="4" y="6" width="24" height="20" rx="2" fill="none" stroke="{c}" stroke-width="2"/>'
                            '<path d="M6 24l7-9 5 6 3-3 5 6z" fill="{c}"/>',
    "property_z": '<path d="M16 4l12 6-12 6-12-6z" fill="{c}"/><path d="M4 16l12 6 12-6M4 22l12 6 12-6" fill="none" stroke="{c}" stroke-width="2"/>',
    "property_custom_type": '<path d="M11 6c-4 0-4 4-4 6s-3 4-3 4 3 2 3 4 0 6 4 6M21 6c4 0 4 4 4 6s3 4 3 4-3 2-3 4 0 6-4 6" fill="none" stroke="{c}" stroke-width="2"/>',
    "property_button_type": '<rect x="3" y="9" width="26" height="14" rx="7" fill="none" stroke="{c}" stroke-width="2"/>',
    "property_mask": '<rect x="4" y="4" width="24" height="24" fill="{c}"/><circle cx="16" cy="16" r="8" fill="#808080"/>',
    "trash": '<path d="M5 8h22M12 8V5h8v3M8 8l2 20h12l2-20M13 12v12M19 12v12" fill="none" stroke="{c}" stroke-width="2"/>',
    "backgroundColor": '<rect x="3" y="3" width="13" height="13" fill="#e74c3c"/><rect x="16" y="3" width="13" height="13" fill="#f1c40f"/>'
                       '<rect x="3" y="16" width="13" height="13" fill="#2ecc71"/><rect x="16" y="16" width="13" height="13" fill="#3498db"/>',
    "canvasVideo": '<rect x="3" y="7" width="26" height="18" fill="none" stroke="{c}" stroke-width="2"/>'
                   '<path d="M13 11v10l8-5z" fill="{c}"/>',
    "loop_on_box": '<rect x="1" y="1" width="30" height="30" rx="4" fill="#5cc7fd"/>'
                   '<path d="M9 14a7 5 0 0 1 14 0M23 18a7 5 0 0 1-14 0" fill="none" stroke="#ffffff" stroke-width="2.5"/>',
    "loop_off_box": '<rect x="1" y="1" width="30" height="30" rx="4" fill="#b2b2b2"/>'
                    '<path d="M9 16h14" fill="none" stroke="#ffffff" stroke-width="2.5"/>',
    "loop_reverse_box": '<rect x="1" y="1" width="30" height="30" rx="4" fill="{c}"/>'
                        '<path d="M8 12h15l-4-4M24 20H9l4 4" fill="none" stroke="#5cc7fd" stroke-width="2.5"/>',
    "loop_icon_reverse": '<path d="M6 11h18l-5-5M26 21H8l5 5" fill="none" stroke="{c}" stroke-width="2.5"/>',
    "loop_icon": '<path d="M8 14a8 6 0 0 1 16 0M24 18a8 6 0 0 1-16 0" fill="none" stroke="#aaaaaa" stroke-width="2.5"/>'
                 '<path d="M24 9v6h-6M8 23v-6h6" fill="none" stroke="#aaaaaa" stroke-width="2"/>',
    "mask_button_on": '<rect x="5" y="5" width="22" height="22" rx="3" fill="{c}"/><circle cx="16" cy="16" r="7" fill="#808080"/>',
    "mask_button_hidden": '<rect x="5" y="5" width="22" height="22" rx="3" fill="none" stroke="{c}" stroke-width="2" stroke-dasharray="3 2"/>'
                          '<circle cx="16" cy="16" r="7" fill="none" stroke="{c}" stroke-width="1.5"/>',
    "add_button": '<circle cx="16" cy="16" r="13" fill="none" stroke="#d8d8d8" stroke-width="2"/><path d="M16 9v14M9 16h14" stroke="#d8d8d8" stroke-width="2.5"/>',
    "add_button_alt": '<circle cx="16" cy="16" r="13" fill="#d8d8d8"/><path d="M16 9v14M9 16h14" stroke="#303030" stroke-width="2.5"/>',
    "image_light_icon": '<rect x="4" y="6" width="24" height="20" rx="2" fill="none" stroke="#ffffff" stroke-width="2"/>'
                        '<path d="M6 24l7-9 5 6 3-3 5 6z" fill="#ffffff"/><circle cx="22" cy="12" r="2.5" fill="#ffffff"/>',
    # The inspector's keyframe badges and header icons.
    "keyframe": '<path d="M16 4l12 12-12 12L4 16z" fill="#ffffff" stroke="#2b2b2b" stroke-width="1.5"/>',
    "instant_keyframe": '<path d="M16 4l12 12-12 12L4 16z" fill="none" stroke="#ffffff" stroke-width="2"/>'
                        '<path d="M16 4v24L4 16z" fill="#ffffff"/>',
    "header_canvas_icon": '<rect x="4" y="7" width="24" height="18" fill="none" stroke="#ececec" stroke-width="2"/>'
                          '<rect x="9" y="11" width="14" height="10" fill="#ececec" opacity="0.4"/>',
    "property_folder_icon": '<path d="M3 8h9l3 3h14v15H3z" fill="none" stroke="#ececec" stroke-width="2" stroke-linejoin="round"/>',
    "property_element_icon": '<rect x="7" y="7" width="18" height="18" rx="2" fill="none" stroke="#ececec" stroke-width="2"/>'
                             '<rect x="11" y="11" width="10" height="10" fill="#ececec"/>',
    # The timeline's transport buttons.
    "timeline_close": '<path d="M9 9l14 14M23 9L9 23" stroke="{c}" stroke-width="2.5" stroke-linecap="round"/>',
    "timeline_start": '<path d="M8 7v18" stroke="{c}" stroke-width="2.5" stroke-linecap="round"/><path d="M25 7v18L11 16z" fill="{c}"/>',
    "timeline_play": '<path d="M10 6v20l16-10z" fill="{c}"/>',
    "timeline_stop": '<rect x="8" y="8" width="16" height="16" rx="2" fill="{c}"/>',
    "timeline_end": '<path d="M24 7v18" stroke="{c}" stroke-width="2.5" stroke-linecap="round"/><path d="M7 7v18l14-9z" fill="{c}"/>',
    "live_record": '<circle cx="16" cy="16" r="9" fill="none" stroke="#d23c3c" stroke-width="2.5"/>',
    "live_record_ready": '<circle cx="16" cy="16" r="9" fill="#d23c3c" opacity="0.55"/>'
                         '<circle cx="16" cy="16" r="9" fill="none" stroke="#d23c3c" stroke-width="2.5"/>',
    "live_record_active": '<circle cx="16" cy="16" r="10" fill="#e02020"/>',
}

# The easing curves, as paths on the 32 x 32 grid (time to the right, value upward).
EASES = {
    "easeINSTANT": "M4 26H16V6H28",
    "easeLINEAR": "M4 26L28 6",
    "easeIN": "M4 26C16 26 24 16 28 6",
    "easeOUT": "M4 26C8 16 16 6 28 6",
    "easeINOUT": "M4 26C16 26 16 6 28 6",
    "easeANT": "M4 26C12 34 20 14 28 6",
    "easeOVER": "M4 26C10 -4 20 2 28 6",
    "easeANTOVER": "M4 26C14 40 14 -8 28 6",
}

# Every image name the themes and controls read, with its variants.
THEMED = ["folder", "text", "image", "button", "custom", "visibilityON", "visibilityOFF", "disclosureOpen",
          "disclosureClosed", "lockON", "lockOFF", "toolbar_import", "toolbar_front", "toolbar_back",
          "toolbar_group", "toolbar_ungroup", "toolbar_hand", "toolbar_zoomOut", "toolbar_zoomCenter",
          "toolbar_zoomIn", "share", "swap", "canvas_icon_landscape", "canvas_icon_portrait", "property_position",
          "property_scale_free", "property_scale_locked", "property_opacity", "property_rotate",
          "property_anchorPoint", "property_imagesource", "property_z", "property_custom_type",
          "property_button_type", "property_mask", "trash", "canvasVideo", "loop_reverse_box", "loop_icon_reverse",
          "mask_button_on", "mask_button_hidden", "timeline_close", "timeline_start", "timeline_play",
          "timeline_stop", "timeline_end"]
PLAIN = ["toolbar_select", "toolbar_direct", "backgroundColor", "loop_on_box", "loop_off_box", "loop_icon",
         "add_button", "add_button_alt", "image_light_icon",
         "keyframe", "instant_keyframe", "header_canvas_icon", "property_folder_icon", "property_element_icon",
         "live_record", "live_record_ready", "live_record_active"]


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
            + body + "</svg>\n")


def write(name, body):
    with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as out:
        out.write(svg(body))


def main():
    for base in THEMED:
        for variant in ("dark", "light"):
            write(base + "_" + variant, SHAPES[base].replace("{c}", INKS[variant]))
    for name in PLAIN:
        write(name, SHAPES[name].replace("{c}", INKS[None]))
    for base, curve in EASES.items():
        for variant in ("dark", "light"):
            ink = INKS[variant]
            write(base + "_" + variant, '<path d="%s" fill="none" stroke="%s" stroke-width="2.5" '
                  'stroke-linecap="round" stroke-linejoin="round"/>' % (curve, ink))


if __name__ == "__main__":
    main()
