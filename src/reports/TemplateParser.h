#pragma once
// Reads an ".rmf" template: UTF-8 XML, version 1.
//
//   <report version="1" name="门诊收费单">
//     <page size="A5" orientation="landscape" left="10" top="8" right="10" bottom="8"/>
//     <font family="Noto Sans CJK SC" size="9"/>
//     <band kind="page-header" height="24">
//       <text x="0" y="0" w="190" h="9" size="15" bold="1" align="center">[YYMC]</text>
//       <line x1="0" y1="23" x2="190" y2="23" width="0.4"/>
//     </band>
//     <band kind="detail" height="6" print-if="[SL] &lt;&gt; 0">
//       <text x="0" y="0" w="60" h="6" wrap="1" grow="1" border="all">[CFLR]</text>
//       <text x="60" y="0" w="20" h="6" align="right" border="all">[JE:0.00]</text>
//     </band>
//   </report>
//
// page: size A4 | A5 | roll80 (80 mm wide, as long as its content) | custom
//   (width, height; height 0 for a roll); orientation portrait | landscape;
//   margin, or left / top / right / bottom; all millimetres.
// band kinds, in print order: page-header (every page), title (first page),
//   column-header (every page), group-header / group-footer (field="…"),
//   detail (once per row), summary (after the last row), page-footer (foot of
//   every page). Attributes: height, print-if, field.
// text: x y w h, family size bold italic underline color, align left | center
//   | right, valign top | middle | bottom, wrap, grow, padding, border (all |
//   none | any of left top right bottom), border-width, border-color, fill,
//   print-if. An item whose foot is the band's foot follows the band when a
//   growing text makes the band taller.
// line: x1 y1 x2 y2 width color style (solid | dash | dot).
// rect: x y w h border (line width, 0 for none) color fill radius.
// image: x y w h keep-aspect; the element's text is the picture in Base64.
//
// Elements this version does not know are left out; an image that does not
// decode is left out. Anything else that does not fit throws TemplateError.

#include "ReportTemplate.h"
#include "TemplateError.h"

#include <QByteArray>

namespace zorvel::reports {

ReportTemplate parseTemplate(const QByteArray& bytes);

} // namespace zorvel::reports
