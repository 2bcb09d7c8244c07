/*
 * Builds the head of the page of --html and holds the tail that ends it. The constants are cut
 * where the start directory's name goes in or the report writes its own parts, so their tags pair
 * up only across the cuts. The script shows a card when its data-status is the value of a ticked
 * checkbox and its data-animated suits the frames choice. The status words in the style, the
 * checkboxes, the address's fragment and the report's cards therefore have to stay the same.
 */
#include "report/html_page.h"

#include "report/html_text.h"

namespace {

// The summary stands first, though it is written last: the page is a
// column whose parts the style orders, so that it comes out right without
// the script too. The marks of a status are a border and a word, never a
// colour alone.
constexpr std::string_view PageStyle = R"(<style>
[hidden] { display: none !important; }
body { margin: 0; font: 14px/1.4 sans-serif; color: #1d1d1d; background: #f3f3f1; }
.page { display: flex; flex-direction: column; padding: 0 16px 24px; }
.top { order: 1; }
.summary { order: 2; }
.filter { order: 3; }
main { order: 4; }
h1 { font-size: 20px; margin: 16px 0 4px; overflow-wrap: anywhere; }
.top p { margin: 0; color: #555; }
.summary { background: #fff; border: 1px solid #ccc; border-radius: 6px; padding: 4px 12px 12px; margin: 12px 0; }
.summary h2 { font-size: 16px; margin: 8px 0; }
.summary ul { list-style: none; padding: 0; margin: 0 0 8px; display: flex; flex-wrap: wrap; gap: 4px 16px; }
.summary .ended { font-weight: bold; border-left: 4px solid #a40000; padding-left: 8px; }
.charts { display: flex; flex-wrap: wrap; gap: 8px 32px; }
figure { margin: 0; }
figcaption { font-weight: bold; }
svg text { font: 12px sans-serif; fill: #1d1d1d; }
svg rect { fill: #4a6fa5; }
.filter { position: sticky; top: 0; z-index: 1; display: flex; flex-wrap: wrap; align-items: center; gap: 4px 14px; background: #e4e4e0; border: 1px solid #ccc; border-radius: 6px; padding: 6px 12px; }
.directory { display: flex; flex-direction: column; margin: 20px 0 0; }
.directory h2 { order: -3; font-size: 16px; margin: 0; overflow-wrap: anywhere; }
.directory .files { order: -2; margin: 0; }
.directory .tally { order: -1; margin: 0 0 8px; color: #555; }
.note { margin: 6px 0; padding-left: 8px; border-left: 4px solid #a40000; overflow-wrap: anywhere; }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(190px, 1fr)); gap: 12px; margin-top: 8px; }
.card { position: relative; background: #fff; border: 1px solid #bbb; border-radius: 6px; padding: 8px; overflow-wrap: anywhere; }
.card h3 { font-size: 14px; margin: 6px 0 4px; }
.picture { display: flex; align-items: center; justify-content: center; height: 164px; background: #e9e9e6; border-radius: 4px; color: #555; }
.picture img { width: 160px; height: 160px; object-fit: contain; }
.picture img.enlarged { image-rendering: pixelated; }
.facts { display: grid; grid-template-columns: auto 1fr; gap: 0 8px; margin: 0; }
.facts dt { color: #555; }
.facts dd { margin: 0; }
.status { position: absolute; top: 4px; right: 4px; margin: 0; padding: 0 6px; border-radius: 4px; background: #fff; font-weight: bold; text-transform: uppercase; }
.findings { margin: 6px 0 0; padding-left: 18px; font-size: 12px; }
.card[data-status="error"] { border: 3px solid #a40000; }
.card[data-status="error"] .status { border: 2px solid #a40000; color: #a40000; }
.card[data-status="error"] .status::before { content: "\2716  "; }
.card[data-status="warning"] { border: 3px dashed #8a5a00; }
.card[data-status="warning"] .status { border: 2px dashed #8a5a00; color: #8a5a00; }
.card[data-status="warning"] .status::before { content: "\26A0  "; }
.card[data-status="not-gif"] { border: 2px dotted #555; }
.card[data-status="unreadable"] { border: 3px dotted #a40000; }
.card[data-status="unreadable"] .status { border: 2px dotted #a40000; color: #a40000; }
</style>
)";

// Closes the head that AppendPageHead opened and starts the column. The text stops inside the
// heading's span, where the start directory's name is appended, and PageBar closes that span. The
// div of class page stays open through the whole report: the first tag of PageEnd closes it, once
// the summary has been written into it as the column's last child.
constexpr std::string_view PageTop = R"(</head>
<body>
<div class="page">
<header class="top">
<h1>GIF files of <span class="start">)";

// Hidden until the script shows it: without the script it could filter
// nothing, and every card shows.
constexpr std::string_view PageBar = R"(</span></h1>
<p>The pictures are found by their paths from that directory: keep this page there.</p>
</header>
<nav class="filter" id="filter" hidden="hidden" aria-label="Filter">
<span>Show:</span>
<label><input type="checkbox" value="ok" checked="checked"/> ok</label>
<label><input type="checkbox" value="warning" checked="checked"/> warnings</label>
<label><input type="checkbox" value="error" checked="checked"/> errors</label>
<label><input type="checkbox" value="not-gif" checked="checked"/> not GIF</label>
<label><input type="checkbox" value="unreadable" checked="checked"/> unreadable</label>
<select id="frames" aria-label="Frames">
<option value="">animated and still</option>
<option value="animated">animated only</option>
<option value="still">still only</option>
</select>
<span id="shown"></span>
</nav>
<main>
)";

}  // namespace

// The address's fragment chooses the filter, "#error,warning,animated", so
// that a view can be kept as a link, and the summary's counts are links to
// theirs.
const std::string_view PageEnd = R"(</div>
<script>
//<![CDATA[
(function () {
  'use strict';
  var bar = document.getElementById('filter');
  var boxes = bar.querySelectorAll('input');
  var frames = document.getElementById('frames');
  var shown = document.getElementById('shown');
  var cards = document.querySelectorAll('.card');
  function apply() {
    var wanted = {}, count = 0, i;
    for (i = 0; i < boxes.length; i++) wanted[boxes[i].value] = boxes[i].checked;
    for (i = 0; i < cards.length; i++) {
      var animated = cards[i].getAttribute('data-animated') === 'true';
      var hide = !wanted[cards[i].getAttribute('data-status')] ||
          (frames.value === 'animated' && !animated) ||
          (frames.value === 'still' && animated);
      cards[i].hidden = hide;
      if (!hide) count++;
    }
    shown.textContent = count + ' of ' + cards.length + ' shown';
  }
  function fromAddress() {
    var words = [], any = false, i;
    try {
      words = decodeURIComponent(location.hash.slice(1)).split(',');
    } catch (e) {
    }
    for (i = 0; i < boxes.length; i++) {
      boxes[i].checked = words.indexOf(boxes[i].value) >= 0;
      any = any || boxes[i].checked;
    }
    if (!any) {
      for (i = 0; i < boxes.length; i++) boxes[i].checked = true;
    }
    frames.value = words.indexOf('animated') >= 0 ? 'animated' :
        words.indexOf('still') >= 0 ? 'still' : '';
    apply();
  }
  bar.addEventListener('change', apply);
  window.addEventListener('hashchange', fromAddress);
  bar.hidden = false;
  fromAddress();
})();
//]]>
</script>
</body>
</html>
)";

// Appends to `out` without clearing it, in the one order in which the pieces' tags pair up. On
// return main and the column's div are still open: the report writes its directories into main and
// closes it itself before the summary.
void AppendPageHead(std::string& out, std::string_view startDirectory) {
  // Replaced before either use, so that the title and the heading name the same thing. The
  // parameter is a view passed by value: pointing it at a literal changes nothing for the caller,
  // and the literal outlives the call.
  if (startDirectory.empty()) startDirectory = "a directory that cannot be told";
  // The xmlns attribute is what makes an XML parser take the elements for HTML. The charset comes
  // before the title because the title is the first text that may hold bytes beyond ASCII, and an
  // HTML parser looks for the charset only near the start of the page.
  out += "<!DOCTYPE html>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\"/>\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
         "<title>GIF files of ";
  // A directory's name may hold characters that are markup here: a name such as "a&b" would break
  // the page for an XML parser, and one with "</title>" in it would end the title early.
  AppendHtmlText(out, startDirectory);
  out += "</title>\n";
  // The style brings its own opening and closing tag and has to come before PageTop, whose first
  // tag closes the head.
  out += PageStyle;
  out += PageTop;
  // The name is escaped a second time from the plain view rather than cut out of `out`. It lands
  // inside the span that PageTop left open, so nothing may be appended between the two.
  AppendHtmlText(out, startDirectory);
  // Ends with the opening tag of main. The filter bar precedes main in the text as well as in the
  // style's order, so the page reads in the same order without the style, but for the summary.
  out += PageBar;
}
