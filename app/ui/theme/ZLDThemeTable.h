#pragma once
// The values of the two themes, one row per accessor: COLOR(name, light, dark) and
// IMAGE(name, light image name, dark image name). The colour expressions are evaluated on every
// call of the accessor (see ZLDTheme.cpp for the helpers they use).

#define ZLD_THEME_TABLE(COLOR, IMAGE)                                                              \
    COLOR(editorColor, grey(0.302), grey(0.302))                                                   \
    COLOR(headerColor, grey(0.63), grey(0.198))                                                    \
    COLOR(elementsPaneBackgroundColor, grey(0.118), grey(0.118))                                   \
    COLOR(animationsPaneBackgroundColor, grey(0.118), grey(0.118))                                 \
    COLOR(propertiesPaneBackgroundColor, grey(0.118), grey(0.118))                                 \
    COLOR(propertyIconButtonBackgroundColor, white(), grey(0.198))                                 \
    COLOR(timelineSmallStampKFBackgroundColor, grey(178.0 / 255.0), grey(178.0 / 255.0))           \
    COLOR(propertyPaneDividerColor, shadowed(clear(), 0.3), grey(0.009))                           \
    COLOR(zPositionTableCellBackgroundColor, grey(0.8), highlighted(clear(), 0.4))                 \
    COLOR(unselectedColor, grey(0.93), grey(0.13))                                                 \
    COLOR(controlUnselectedColor, white(), grey(0.24))                                             \
    COLOR(setupSelectedColor, rgb(0, 154.0 / 255.0, 244.0 / 255.0), rgb(0, 154.0 / 255.0, 244.0 / 255.0)) \
    COLOR(animateSelectedColor, rgb(0.84, 0.08, 0.08), rgb(0.84, 0.08, 0.08))                      \
    COLOR(controlTextColor, systemControlTextColor(), systemControlTextColor())                                \
    COLOR(highlightedControlTextColor, white(), white())                                           \
    COLOR(elementNameCellTextColor, black(), white())                                              \
    COLOR(elementNameHighlightCellTextColor, white(), white())                                     \
    IMAGE(folderIMG, "folder_dark", "folder_light")                                                \
    IMAGE(folderSelectedIMG, "folder_dark", "folder_light")                                        \
    IMAGE(textIMG, "text_dark", "text_light")                                                      \
    IMAGE(textSelectedIMG, "text_dark", "text_light")                                              \
    IMAGE(imageIMG, "image_dark", "image_light")                                                   \
    IMAGE(imageSelectedIMG, "image_dark", "image_light")                                           \
    IMAGE(buttonIMG, "button_dark", "button_light")                                                \
    IMAGE(buttonSelectedIMG, "button_dark", "button_light")                                        \
    IMAGE(customIMG, "custom_dark", "custom_light")                                                \
    IMAGE(customSelectedIMG, "custom_dark", "custom_light")                                        \
    IMAGE(visibilityON, "visibilityON_dark", "visibilityON_light")                                 \
    IMAGE(visibilityONSelected, "visibilityON_dark", "visibilityON_light")                         \
    IMAGE(visibilityOFF, "visibilityOFF_dark", "visibilityOFF_light")                              \
    IMAGE(visibilityOFFSelected, "visibilityOFF_dark", "visibilityOFF_light")                      \
    IMAGE(disclosureOpen, "disclosureOpen_dark", "disclosureOpen_light")                           \
    IMAGE(disclosureOpenSelected, "disclosureOpen_dark", "disclosureOpen_light")                   \
    IMAGE(disclosureClosed, "disclosureClosed_dark", "disclosureClosed_light")                     \
    IMAGE(disclosureClosedSelected, "disclosureClosed_dark", "disclosureClosed_light")             \
    IMAGE(lockON, "lockON_dark", "lockON_light")                                                   \
    IMAGE(lockONSelected, "lockON_dark", "lockON_light")                                           \
    IMAGE(lockOFF, "lockOFF_dark", "lockOFF_light")                                                \
    IMAGE(lockOFFSelected, "lockOFF_dark", "lockOFF_light")                                        \
    COLOR(timelineRowColor, clear(), clear())                                                      \
    COLOR(timelineAltRowColor, white(), highlighted(clear(), 0.3))                                 \
    COLOR(keyAllTimebarColor, black(), white())                                                    \
    COLOR(easingButtonBackgroundColor, black(), white())                                           \
    IMAGE(tbImportIMG, "toolbar_import_dark", "toolbar_import_light")                              \
    IMAGE(tbFrontIMG, "toolbar_front_dark", "toolbar_front_light")                                 \
    IMAGE(tbBackIMG, "toolbar_back_dark", "toolbar_back_light")                                    \
    IMAGE(tbGroupIMG, "toolbar_group_dark", "toolbar_group_light")                                 \
    IMAGE(tbUngroupIMG, "toolbar_ungroup_dark", "toolbar_ungroup_light")                           \
    IMAGE(tbSelectIMG, "toolbar_select", "toolbar_select")                                         \
    IMAGE(tbDirectIMG, "toolbar_direct", "toolbar_direct")                                         \
    IMAGE(tbHandIMG, "toolbar_hand_dark", "toolbar_hand_light")                                    \
    IMAGE(tbZoomOutIMG, "toolbar_zoomOut_dark", "toolbar_zoomOut_light")                           \
    IMAGE(tbZoomCenterIMG, "toolbar_zoomCenter_dark", "toolbar_zoomCenter_light")                  \
    IMAGE(tbZoomInIMG, "toolbar_zoomIn_dark", "toolbar_zoomIn_light")                              \
    IMAGE(shareIMG, "share_dark", "share_light")                                                   \
    IMAGE(swapIMG, "swap_dark", "swap_light")                                                      \
    IMAGE(propCanvasLandscapeIMG, "canvas_icon_landscape_dark", "canvas_icon_landscape_light")     \
    IMAGE(propCanvasPortraitIMG, "canvas_icon_portrait_dark", "canvas_icon_portrait_light")        \
    IMAGE(propPositionIMG, "property_position_dark", "property_position_light")                    \
    IMAGE(propScaleFreeIMG, "property_scale_free_dark", "property_scale_free_light")               \
    IMAGE(propScaleLockedIMG, "property_scale_locked_dark", "property_scale_locked_light")         \
    IMAGE(propOpacityIMG, "property_opacity_dark", "property_opacity_light")                       \
    IMAGE(propRotationIMG, "property_rotate_dark", "property_rotate_light")                        \
    IMAGE(propAPIMG, "property_anchorPoint_dark", "property_anchorPoint_light")                    \
    IMAGE(propContentsIMG, "property_imagesource_dark", "property_imagesource_light")              \
    IMAGE(propZPositionIMG, "property_z_dark", "property_z_light")                                 \
    IMAGE(propTypeCustomIMG, "property_custom_type_dark", "property_custom_type_light")            \
    IMAGE(propTypeButtonIMG, "property_button_type_dark", "property_button_type_light")            \
    IMAGE(propTypeImageIMG, "property_imagesource_dark", "property_imagesource_light")             \
    IMAGE(propMaskIMG, "property_mask_dark", "property_mask_light")                                \
    IMAGE(propTrashIMG, "trash_dark", "trash_light")                                               \
    IMAGE(propBackgroundColorIMG, "backgroundColor", "backgroundColor")                            \
    IMAGE(propCanvasVideoIMG, "canvasVideo_dark", "canvasVideo_light")                             \
    COLOR(rotateControlBackground, controlBackgroundColor(), grey(0.198))                          \
    COLOR(rotateControlHandle, keyboardFocusIndicatorColor(), keyboardFocusIndicatorColor())       \
    IMAGE(loopONBoxIMG, "loop_on_box", "loop_on_box")                                              \
    IMAGE(loopOFFBoxIMG, "loop_off_box", "loop_off_box")                                           \
    IMAGE(loopReverseBoxIMG, "loop_reverse_box_light", "loop_reverse_box_dark")                    \
    IMAGE(loopReverseIMG, "loop_icon_reverse_light", "loop_icon_reverse_dark")                     \
    IMAGE(loopIconIMG, "loop_icon", "loop_icon")                                                   \
    COLOR(loopColor, lightGray(), lightGray())                                                     \
    COLOR(autoreverseColor, black(), white())                                                      \
    IMAGE(maskButtonIMG, "mask_button_on_dark", "mask_button_on_light")                            \
    IMAGE(maskButtonHiddenIMG, "mask_button_hidden_dark", "mask_button_hidden_light")

// The easing images by mode (-1 instant ... 6 anticOver): light, dark.
#define ZLD_THEME_EASE_TABLE(EASE)                     \
    EASE(-1, "easeINSTANT_light", "easeINSTANT_dark") \
    EASE(0, "easeLINEAR_light", "easeLINEAR_dark")    \
    EASE(1, "easeIN_light", "easeIN_dark")            \
    EASE(2, "easeOUT_light", "easeOUT_dark")          \
    EASE(3, "easeINOUT_light", "easeINOUT_dark")      \
    EASE(4, "easeANT_light", "easeANT_dark")          \
    EASE(5, "easeOVER_light", "easeOVER_dark")        \
    EASE(6, "easeANTOVER_light", "easeANTOVER_dark")
