/*
 * Harbour Lane Bakery: reservation form.
 * Checks the count before the form is sent.
 */
(function () {
  "use strict";

  var form = document.getElementById("order");
  var note = document.getElementById("order-note");

  function validCount(value) {
    var n = parseInt(value, 10);
    return n >= 1 && n <= 12;   // at most a dozen loaves
  }

  form.addEventListener("submit", function (event) {
    var count = form.elements["count"].value;
    if (!validCount(count)) {
      event.preventDefault();
      note.textContent = "Please reserve between 1 and 12 loaves.";
      return;
    }
    note.textContent = "";
  });
})();
