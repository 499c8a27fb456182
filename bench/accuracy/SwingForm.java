// A Swing window for the accuracy benchmark: buttons, a text field, a check box, a combo
// box, a list and a menu bar (one menu longer than the window), at fixed places. Run with
// the Java accessibility bridge.
import java.awt.Dimension;
import java.awt.GridLayout;
import javax.swing.*;

public class SwingForm {
  public static void main(String[] args) {
    SwingUtilities.invokeLater(() -> {
      JFrame frame = new JFrame("Swing form");
      JMenuBar bar = new JMenuBar();
      for (String title : new String[] {"File", "Edit"}) {
        JMenu menu = new JMenu(title);
        for (String item : new String[] {"New", "Open", "Save", "Close"}) menu.add(new JMenuItem(title + " " + item));
        bar.add(menu);
      }
      // Too long for the frame: Swing shows it in a window of its own.
      JMenu more = new JMenu("More");
      for (int i = 1; i <= 30; i++) more.add(new JMenuItem("More " + i));
      bar.add(more);
      frame.setJMenuBar(bar);
      JPanel panel = new JPanel(new GridLayout(0, 2, 8, 8));
      panel.add(new JLabel("Name"));
      panel.add(new JTextField("someone", 12));
      panel.add(new JButton("Press me"));
      panel.add(new JToggleButton("Toggle"));
      panel.add(new JCheckBox("Checked", true));
      panel.add(new JRadioButton("Radio"));
      panel.add(new JComboBox<>(new String[] {"Small", "Medium", "Large"}));
      panel.add(new JSpinner(new SpinnerNumberModel(3, 0, 10, 1)));
      panel.add(new JScrollPane(new JList<>(new String[] {"Red", "Green", "Blue", "Cyan"})));
      panel.add(new JSlider(0, 10, 4));
      panel.add(new JProgressBar(0, 10));
      panel.add(new JButton("Last"));
      panel.setBorder(BorderFactory.createEmptyBorder(8, 8, 8, 8));
      frame.add(panel);
      frame.setPreferredSize(new Dimension(480, 420));
      frame.pack();
      frame.setLocation(40, 40);
      frame.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
      frame.setVisible(true);
    });
  }
}
