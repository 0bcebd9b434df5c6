'use strict';
document.getElementById('library').textContent = 'Aucun film pour l’instant.';
